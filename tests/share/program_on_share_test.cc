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

// Over sshfs a file removed or renamed over while the program holds it
// open is kept as a .fuse_hidden file until it is closed, and left for
// good when the program ends first. A visit that runs the day change and
// moves gold keeps no file open across its own removals and renames.
TEST_F(ProgramOnShareTest, AVisitWithADayChangeAndAMoveLeavesNoHiddenFiles) {
  HouseStart start;
  start.gold = 5000;
  MoveIn(start);  // the fixture's day key is an old day's
  {
    testing::RealVisit bob(ProgramOnA(), 1, MachineA());
    ASSERT_EQ(bob.Follow({{kVersionScreen, " "},
                          {"Where do you wish to go", "y"},
                          {"What is your wish", "d"},
                          {"Enter amount you wish to deposit", "1000\r"},
                          {"MORE", " "},
                          {"What is your wish", "r"},
                          {"MORE", " "},
                          {"Where do you wish to go", "r"}}),
              "")
        << bob.screen();
    bob.CloseInput();
    EXPECT_EQ(bob.Wait(), 0) << bob.screen();
  }
  EXPECT_EQ(Host(1).gold, 4000);
  EXPECT_EQ(Resident(2).safe_gold, 1600);
  for (const std::string& dir : {lord_dir, module_dir}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      EXPECT_NE(entry.path().filename().string().rfind(".fuse_hidden", 0), 0u) << entry.path();
    }
  }
}

// WelCfg run from the share, its player editor open, when the share goes:
// the store fails with a run-time error (exit code 1), and leaves
// wplayer.dat whole and no lock behind.
TEST_F(ProgramOnShareTest, WelCfgsStoreOnADroppedShareLeavesNoLock) {
  std::filesystem::copy_file(std::string(WELK_BIN_DIR) + "/WelCfg", Module("WelCfg"));
  const std::string before = ReadText(Module("wplayer.dat"));
  testing::RealVisit welcfg(mounted + "welkmo" + kPathSeparator + "WelCfg", -1, MachineA());
  ASSERT_TRUE(welcfg.ReadUntil("Player Editor")) << welcfg.screen();
  welcfg.Send("6");
  ASSERT_TRUE(welcfg.ReadUntil("Player Name")) << welcfg.screen();
  welcfg.Send("XAlice\n");
  ASSERT_TRUE(welcfg.ReadUntil("Player Name")) << welcfg.screen();
  share->Drop();
  try {
    welcfg.Send("Q");
  } catch (const std::runtime_error&) {
  }
  welcfg.CloseInput();
  EXPECT_EQ(welcfg.Wait(), 1) << welcfg.screen();
  EXPECT_EQ(ReadText(Module("wplayer.dat")), before);
  EXPECT_FALSE(FileExists(Module("wplayer.daX")));
}

}  // namespace
}  // namespace welk
