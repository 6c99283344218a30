// The door kit and a caller whose stream takes nothing: while a lock is held
// or awaited the kit never waits on that stream, keeps what it has to send
// (up to a bound) and sends it once the locks are released; outside the
// locks the stalled caller is a caller gone.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/env.h"
#include "kit/platform.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "tests/store/support.h"
#include "tests/kit/logic/fake_platform.h"

namespace welk {
namespace {

using fake_platform::TheWorld;

class StalledCallerKitTest : public ::testing::Test {
 protected:
  StalledCallerKitTest() {
    fake_platform::Reset();
    TheWorld().sysop_view = false;
    TheWorld().standard_is_console = false;
    WriteTextLines("node1.dat", {"BBSTYPE DOOR32", "BBSDROP " + tmp_.dir()});
    WriteTextLines(tmp_ / "door32.sys", {"2", std::to_string(fake_platform::kSocketHandle), "38400", "Test BBS",
                                         "1", "Caller", "Caller", "100", "30", "1", "1"});
    WriteTextLines("data.dat", {"records"});
    env_ = NewPlatformEnv();
    env_->KitStart("node1.dat");
    TheWorld().to_caller.clear();
  }

  // The code of the end that reading a key brings, or -1 for none.
  int EndOfNextKey() {
    try {
      env_->KitReadKey();
    } catch (const ProgramEnd& end) {
      return end.exit_code;
    }
    return -1;
  }

  testing::TempDir tmp_;
  testing::ChangeDir here_{tmp_.dir()};
  std::unique_ptr<Env> env_;
};

TEST_F(StalledCallerKitTest, UnderALockNothingWaitsOnTheCallerAndTheOutputGoesOutAfterIt) {
  TheWorld().caller_stalled = true;
  {
    ScopedLock lock(*env_, "data.dat", true);
    env_->KitWrite("the move's line\r\n");
    env_->KitWrite(std::string(100 * 1024, 'x'));  // past the size that flushes at once
    env_->SleepMillis(50);
    TheWorld().stops = platform::kStopHangup;  // taken up after the lock, not in the middle of it
    env_->KitWrite("more\r\n");
    TheWorld().stops = 0;
  }
  EXPECT_EQ(TheWorld().waited_on_caller, 0);
  EXPECT_EQ(TheWorld().to_caller, "");
  TheWorld().caller_stalled = false;
  TheWorld().caller_keys = "k";
  EXPECT_EQ(env_->KitReadKey(), 'k');
  EXPECT_NE(TheWorld().to_caller.find("the move's line\r\n"), std::string::npos);
  EXPECT_NE(TheWorld().to_caller.find("more\r\n"), std::string::npos);
}

TEST_F(StalledCallerKitTest, AWaitForAnotherNodesLockSleepsWithoutWaitingOnTheCaller) {
  // A lock that names no holder (a DOS program's) stands ~450 ms before it
  // is broken; meanwhile a screen is pending for the stalled caller.
  WriteTextLines("data.daX", {});
  env_->KitWrite("a screen\r\n");
  TheWorld().caller_stalled = true;
  const int64_t before = TheWorld().now_millis;
  { ScopedLock lock(*env_, "data.dat", true); }
  EXPECT_GE(TheWorld().now_millis - before, 400) << "the lock was not waited for";
  EXPECT_EQ(TheWorld().waited_on_caller, 0);
}

TEST_F(StalledCallerKitTest, OutsideTheLocksAStalledCallerIsACallerGone) {
  TheWorld().caller_stalled = true;
  {
    ScopedLock lock(*env_, "data.dat", true);
    // More than the kit keeps for a caller: the caller is let go, but not
    // before the sequence under the lock has finished.
    for (int i = 0; i < 8; ++i) env_->KitWrite(std::string(64 * 1024, 'x'));
  }
  EXPECT_EQ(EndOfNextKey(), 0);
  EXPECT_EQ(TheWorld().waited_on_caller, 0) << "the caller was let go already under the lock";

  fake_platform::Reset();
  TheWorld().sysop_view = false;
  TheWorld().standard_is_console = false;
  env_ = NewPlatformEnv();
  env_->KitStart("node1.dat");
  env_->KitWrite("a screen\r\n");
  TheWorld().caller_stalled = true;
  EXPECT_EQ(EndOfNextKey(), 0);
  EXPECT_GE(TheWorld().waited_on_caller, 60 * 1000) << "the stall limit";
}

}  // namespace
}  // namespace welk
