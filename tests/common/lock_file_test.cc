// The lock-file protocol: names, waiting, breaking a stale lock and the end
// for a data file that must exist.
#include "common/lock_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "common/errors.h"
#include "helpers/memenv/memenv.h"
#include "tests/common/support.h"

namespace welk {
namespace {

using testing::ChangeDir;
using testing::FileBytes;
using testing::Present;
using testing::PutFile;
using testing::TempDir;

// A MemEnv that lets a test act "on another node" during each wait.
class WaitHookEnv : public MemEnv {
 public:
  std::function<void(int)> on_sleep;  // called with the number of waits so far
  void SleepMillis(int millis) override {
    MemEnv::SleepMillis(millis);
    if (on_sleep) on_sleep(sleeps);
  }
};

TEST(LockName, ReplacesTheLastCharacterAndKeepsTheDirectory) {
  TempDir tmp;
  EXPECT_EQ(LockName("welkmo.dat"), "welkmo.daX");
  EXPECT_EQ(LockName(tmp / "welkmo.dat"), tmp / "welkmo.daX");
  EXPECT_EQ(LockName("player.dat"), "player.daX");
  EXPECT_EQ(LockName("MAIL7.DAT"), "MAIL7.DAX");
  PutFile(tmp / "WPLAYER.DAT", "");
  EXPECT_EQ(LockName(tmp / "wplayer.dat"), tmp / "WPLAYER.DAX")
      << "the existing spelling of the data file";
}

TEST(LockFile, TakesAFreeLockAtOnce) {
  TempDir tmp;
  PutFile(tmp / "wplayer.dat", "data");
  MemEnv env;
  LockFile(env, tmp / "wplayer.dat", true);
  EXPECT_EQ(env.sleeps, 0);
  EXPECT_TRUE(Present(tmp / "wplayer.daX"));
  EXPECT_EQ(FileBytes(tmp / "wplayer.daX"), "");
  UnlockFile(tmp / "wplayer.dat");
  EXPECT_FALSE(Present(tmp / "wplayer.daX"));
  EXPECT_EQ(FileBytes(tmp / "wplayer.dat"), "data");
}

TEST(LockFile, BreaksAStaleLockAfterTheNinthWait) {
  TempDir tmp;
  PutFile(tmp / "welkmo.dat", "");
  PutFile(tmp / "welkmo.daX", "left by a node that ended");
  MemEnv env;
  LockFile(env, tmp / "welkmo.dat", true);
  EXPECT_EQ(env.sleeps, 9);
  EXPECT_EQ(env.millis, 1000000 + 9 * 50) << "each wait is 50 ms";
  ASSERT_TRUE(Present(tmp / "welkmo.daX"));
  EXPECT_EQ(FileBytes(tmp / "welkmo.daX"), "") << "deleted and created afresh";
}

// A lock in the spellings other tools make (all upper or all lower case)
// counts as held: it is waited for and broken as stale.
TEST(LockFile, TheLockInUpperOrLowerCaseCounts) {
  const std::pair<const char*, const char*> cases[] = {{"wplayer.dat", "WPLAYER.DAX"},
                                                       {"WPLAYER.DAT", "wplayer.dax"}};
  for (const auto& [data, lock] : cases) {
    SCOPED_TRACE(lock);
    TempDir tmp;
    PutFile(tmp / data, "");
    PutFile(tmp / lock, "stale");
    MemEnv env;
    LockFile(env, tmp / data, true);
    EXPECT_EQ(env.sleeps, 9);
    UnlockFile(tmp / data);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.dir()), {}), 1) << "only the data file";
  }
}

TEST(LockFile, WaitsForAHolderThatLetsGo) {
  TempDir tmp;
  PutFile(tmp / "player.dat", "");
  PutFile(tmp / "player.daX", "held");
  WaitHookEnv env;
  env.on_sleep = [&](int waits) {
    if (waits == 3) std::filesystem::remove(tmp / "player.daX");
  };
  LockFile(env, tmp / "player.dat", true);
  EXPECT_EQ(env.sleeps, 3);
  EXPECT_EQ(FileBytes(tmp / "player.daX"), "");
}

// Another node's holder replaced by the next one: the wait count starts
// again, so a live lock is never broken for the waits spent on earlier ones.
TEST(LockFile, OnlyALockThatStoodThroughNineWaitsIsBroken) {
  struct Case {
    const char* what;
    std::vector<int> new_holder_at;  // waits after which another node's lock replaces it
    int released_at;                 // wait after which it goes (0: never)
    int sleeps;
  };
  const std::vector<Case> cases = {
      {"a new holder at every wait", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 15, 15},
      {"the stale lock broken by another waiter", {5}, 12, 12},
      {"the next holder's lock goes stale", {3}, 0, 12},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string lock = tmp / "wplayer.daX";
    PutFile(tmp / "wplayer.dat", "");
    PutFile(lock, "first");
    WaitHookEnv env;
    env.on_sleep = [&](int waits) {
      if (waits == c.released_at) std::filesystem::remove(lock);
      if (std::find(c.new_holder_at.begin(), c.new_holder_at.end(), waits) !=
          c.new_holder_at.end()) {
        std::filesystem::remove(lock);
        PutFile(lock, "holder " + std::to_string(waits));
        // A later holder's lock is a later file, whatever the clock's grain.
        std::filesystem::last_write_time(
            lock, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(waits));
      }
    };
    LockFile(env, tmp / "wplayer.dat", true);
    EXPECT_EQ(env.sleeps, c.sleeps) << c.what;
    EXPECT_EQ(FileBytes(lock), "") << c.what << ": the lock is ours";
  }
}

// Two dead holders' locks, one after the other (here: the same lock in two
// spellings): each is broken after its own nine waits, and the wait ends.
TEST(LockFile, ASecondStaleLockIsBrokenToo) {
  TempDir tmp;
  PutFile(tmp / "wplayer.dat", "");
  PutFile(tmp / "wplayer.daX", "first dead holder");
  PutFile(tmp / "WPLAYER.DAX", "second dead holder");
  WaitHookEnv env;
  env.on_sleep = [](int waits) {
    if (waits > 100) throw std::runtime_error("the wait never ends");
  };
  LockFile(env, tmp / "wplayer.dat", true);
  EXPECT_EQ(env.sleeps, 18);
  EXPECT_FALSE(Present(tmp / "WPLAYER.DAX"));
  EXPECT_EQ(FileBytes(tmp / "wplayer.daX"), "");
}

TEST(LockFile, MissingDataFileThatMustExistEndsTheProgram) {
  TempDir tmp;
  TempDir here;
  ChangeDir in(here.dir());
  PutFile("ERROR.LOG", "an older log\r\n");
  MemEnv env;
  const std::string name = tmp / "houses.dat";
  try {
    LockFile(env, name, true);
    FAIL() << "no end";
  } catch (const MissingDataFile& end) {
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.name, name);
  }
  EXPECT_EQ(env.local_output, name + " does not exist!\r\n");
  EXPECT_EQ(FileBytes("ERROR.LOG"), "an older log\r\n" + name + " Did Not Exist!\r\n")
      << "error.log is the same file as ERROR.LOG, and its history stays";
  EXPECT_FALSE(Present(tmp / "houses.daX"));
  EXPECT_EQ(env.sleeps, 0);
}

TEST(LockFile, MissingDataFileEndsEvenWhenTheLogCannotBeWritten) {
  TempDir tmp;
  TempDir here;
  ChangeDir in(here.dir());
  std::filesystem::create_directory("error.log");  // cannot be opened as a file
  MemEnv env;
  EXPECT_THROW(LockFile(env, tmp / "houses.dat", true), MissingDataFile);
  EXPECT_EQ(env.local_output, tmp / "houses.dat" + " does not exist!\r\n");
}

TEST(LockFile, MissingDataFileNotRequiredTakesTheLock) {
  TempDir tmp;
  ChangeDir in(tmp.dir());
  MemEnv env;
  LockFile(env, "MAIL7.DAT", false);
  EXPECT_EQ(env.sleeps, 0);
  EXPECT_TRUE(Present("MAIL7.DAX"));
  EXPECT_FALSE(Present("MAIL7.DAT"));
  EXPECT_EQ(env.local_output, "");
}

TEST(LockFile, ALockThatCannotBeCreatedIsNotReported) {
  TempDir tmp;
  MemEnv env;
  LockFile(env, tmp / "no-such-dir/player.dat", false);
  EXPECT_EQ(env.sleeps, 0);
  UnlockFile(tmp / "no-such-dir/player.dat");
}

TEST(UnlockFile, WithoutALockDoesNothing) {
  TempDir tmp;
  PutFile(tmp / "wplayer.dat", "keep");
  UnlockFile(tmp / "wplayer.dat");
  EXPECT_EQ(FileBytes(tmp / "wplayer.dat"), "keep");
}

TEST(ScopedLock, ReleasesOnEveryWayOut) {
  TempDir tmp;
  PutFile(tmp / "wplayer.dat", "");
  MemEnv env;
  try {
    ScopedLock lock(env, tmp / "wplayer.dat", true);
    EXPECT_TRUE(Present(tmp / "wplayer.daX"));
    throw ProgramEnd{0};
  } catch (const ProgramEnd&) {
  }
  EXPECT_FALSE(Present(tmp / "wplayer.daX"));
}

}  // namespace
}  // namespace welk
