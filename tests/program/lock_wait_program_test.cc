// The real welkmo waiting for a lock at start-up: the BBS's stops and the
// caller's hang-up end the wait (exit 0, the records written back), and a
// lock that cannot be removed ends the visit after about 10 s.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "store/files.h"
#include "store/lock_file.h"
#include "tests/store/support.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kVersionScreen[] = "Thanks also to all those who put in bug reports!";

class LockWaitProgramTest : public TownTest {
 protected:
  void SetUp() override {
    testing::InstallForStdioVisits(lord_dir, module_dir, 1);
    ConfigRecord config = Config();
    config.host_dir = "C:\\OLD\\";
    WriteConfig(config);
  }
};

// Another node of this machine holds wplayer.dat's lock all along.
TEST_F(LockWaitProgramTest, StopsAndTheCallersEndEndTheWaitWithTheRecordsWrittenBack) {
  enum class End { kTerminate, kHangUp, kEndOfInput };
  for (End end : {End::kTerminate, End::kHangUp, End::kEndOfInput}) {
    SCOPED_TRACE(static_cast<int>(end));
    testing::SleepingEnv holder_env;
    std::optional<ScopedLock> held;
    held.emplace(holder_env, Module("wplayer.dat"), true);
    testing::RealVisit visit(Module("welkmo"), 1);
    usleep(800 * 1000);  // the start-up is waiting for the lock by now
    const auto stopped = Clock::now();
    if (end == End::kTerminate) visit.Kill(SIGTERM);
    if (end == End::kHangUp) visit.Kill(SIGHUP);
    if (end == End::kEndOfInput) visit.CloseInput();
    EXPECT_EQ(visit.Wait(), 0);
    const double took = std::chrono::duration<double>(Clock::now() - stopped).count();
    EXPECT_LT(took, 5.0) << "the wait ended only with its own limit";
    EXPECT_EQ(visit.screen().find(kVersionScreen), std::string::npos) << "the visit did not wait";
    EXPECT_EQ(Config().host_dir, lord_dir) << "the write-back did not run";
    EXPECT_FALSE(FileExists(Module("welkmo.daX")));
    EXPECT_TRUE(FileExists(Module("wplayer.daX"))) << "the live holder's lock was broken";
    held.reset();
    std::printf("ended %.2f s after the stop\n", took);
    ConfigRecord config = Config();
    config.host_dir = "C:\\OLD\\";
    WriteConfig(config);
  }
}

// A directory of the lock's name stays whatever the waiter does.
TEST_F(LockWaitProgramTest, ALockThatCannotBeRemovedEndsTheVisitInBoundedTime) {
  std::filesystem::create_directory(Module("wplayer.daX"));
  const auto start = Clock::now();
  testing::RealVisit visit(Module("welkmo"), 1);
  visit.ReadUntil("never shown");
  EXPECT_EQ(visit.Wait(), 0);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GT(took, 9.0);
  EXPECT_LT(took, 30.0);
  EXPECT_EQ(visit.screen().find(kVersionScreen), std::string::npos);
  const std::string log = ReadText(Lord("ERROR.LOG"));
  EXPECT_NE(log.find("Run-time error occurred"), std::string::npos) << log;
  EXPECT_EQ(Config().host_dir, lord_dir) << "the write-back did not run";
  std::printf("the visit ended after %.1f s\n", took);
}

}  // namespace
}  // namespace welk
