// welkmo run from the share, as it is when the module's directory is shared
// between machines (the program lies beside its data): when the share goes
// away in the middle of a visit, the program keeps running from memory and
// ends the visit through its error path with exit code 0, never by SIGBUS
// at the next page of its own code.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/share/two_machines.h"

namespace welk {
namespace {

constexpr char kVersionScreen[] = "bug reports!";

class ProgramOnShareTest : public TwoMachinesTest {};

TEST_F(ProgramOnShareTest, AShareDroppedAtAPromptEndsTheVisitWithCodeZero) {
  WriteTodaysDayKey();
  testing::RealVisit bob(ProgramOnA(), 1, MachineA());
  ASSERT_TRUE(bob.ReadUntil(kVersionScreen)) << bob.screen();
  bob.Send(" ");
  ASSERT_TRUE(bob.ReadUntil("Where do you wish to go")) << bob.screen();
  share->Drop();
  // Long enough for the kernel to let go of the program's pages it may.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Keys that draw other screens, so code not run yet is needed; then the
  // caller leaves.
  try {
    for (const char* key : {"s", "y", "r", "q"}) {
      bob.Send(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  } catch (const std::runtime_error&) {
    // The program stopped reading: it ended already.
  }
  bob.CloseInput();
  const int code = bob.Wait();
  EXPECT_NE(code, 1000 + SIGBUS) << "the program lost its own code with the share\n" << bob.screen();
  EXPECT_EQ(code, 0) << bob.screen();
}

}  // namespace
}  // namespace welk
