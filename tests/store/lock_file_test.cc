// The lock-file protocol: names, waiting, breaking a stale lock, who holds
// a lock, the ends of a wait and the end for a data file that must exist.
// Waits between processes: lock_processes_test.cc.
#include "store/lock_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "store/errors.h"
#include "store/file_io.h"
#include "helpers/memenv/memenv.h"
#include "tests/store/support.h"

namespace welk {
namespace {

using testing::ChangeDir;
using testing::FileBytes;
using testing::Present;
using testing::PutFile;
using testing::TempDir;

// The lock names this process as its holder.
bool Ours(const std::string& content) {
  const std::string pid = " pid=" + std::to_string(file_io::ProcessId()) + " ";
  return content.rfind("host=", 0) == 0 && content.find(pid) != std::string::npos &&
         content.find(" hold=") != std::string::npos;
}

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
  EXPECT_TRUE(Ours(FileBytes(tmp / "wplayer.daX"))) << FileBytes(tmp / "wplayer.daX");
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
  EXPECT_TRUE(Ours(FileBytes(tmp / "welkmo.daX"))) << "deleted and created afresh";
  UnlockFile(tmp / "welkmo.dat");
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
  EXPECT_TRUE(Ours(FileBytes(tmp / "player.daX")));
  UnlockFile(tmp / "player.dat");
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
    EXPECT_TRUE(Ours(FileBytes(lock))) << c.what << ": the lock is ours";
    UnlockFile(tmp / "wplayer.dat");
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
  EXPECT_TRUE(Ours(FileBytes(tmp / "wplayer.daX")));
  UnlockFile(tmp / "wplayer.dat");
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
  UnlockFile("MAIL7.DAT");
}

// Who the lock names decides whether it may be broken and when: a lock that
// names no holder, or a dead one here, after the nine waits; one naming a
// holder on another machine (which renews it) after 5 s without a change;
// a live process of this machine keeps it until it lets go.
TEST(LockFile, ALockIsBrokenUnlessALiveProcessHereHoldsIt) {
  const std::string host = file_io::HostName();
  ASSERT_FALSE(host.empty());
  const std::string live_start = file_io::ProcessStart(file_io::ProcessId());
  struct Case {
    const char* what;
    std::string content;
    int sleeps;  // 120: never broken, the holder let go
  };
  const std::vector<Case> cases = {
      {"empty, as DOS programs leave it", "", 9},
      {"foreign content", "LOCKED BY NODE 3\r\n", 9},
      {"a cut line", "host=" + host + " pi", 9},
      {"a dead holder here", "host=" + host + " pid=999999999 start=1 hold=4\r\n", 9},
      {"a later process under the holder's number",
       "host=" + host + " pid=" + std::to_string(file_io::ProcessId()) + " start=1 hold=4\r\n", 9},
      {"a holder on another machine that no longer renews it",
       "host=elsewhere." + host + " pid=" + std::to_string(file_io::ProcessId()) + " start=0 hold=1 beat=3\r\n",
       100},
      {"a live holder here",
       "host=" + host + " pid=" + std::to_string(file_io::ProcessId()) + " start=" +
           (live_start.empty() ? "0" : live_start) + " hold=2 beat=7\r\n",
       120},
      {"a live holder here that did not know its start",
       "host=" + host + " pid=" + std::to_string(file_io::ProcessId()) + " start=0 hold=2\r\n", 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    PutFile(tmp / "wplayer.dat", "");
    PutFile(tmp / "wplayer.daX", c.content);
    WaitHookEnv env;
    env.on_sleep = [&](int waits) {
      if (waits == 120) std::filesystem::remove(tmp / "wplayer.daX");  // the live holder lets go
    };
    const std::string taken = TakeLock(env, tmp / "wplayer.dat", true);
    EXPECT_EQ(env.sleeps, c.sleeps);
    EXPECT_TRUE(Ours(FileBytes(taken)));
    ReleaseLock(taken);
  }
}

// A wait ends when the run does (a stop signal, the caller gone), but not
// while this process holds another lock or writes the records back: those
// sequences finish first.
TEST(LockFile, AWaitEndsWithTheRunOnlyWhereNoSequenceIsUnderWay) {
  enum class During { kNothing, kAnotherLock, kWriteBack };
  for (During during : {During::kNothing, During::kAnotherLock, During::kWriteBack}) {
    SCOPED_TRACE(static_cast<int>(during));
    TempDir tmp;
    PutFile(tmp / "player.dat", "");
    PutFile(tmp / "wplayer.dat", "");
    PutFile(tmp / "wplayer.daX", "held");
    WaitHookEnv env;
    env.on_sleep = [&](int waits) {
      if (waits == 3) env.caller_gone = true;
      if (waits == 6) std::filesystem::remove(tmp / "wplayer.daX");
    };
    std::optional<ScopedLock> other;
    std::optional<ScopedFinalWaits> write_back;
    if (during == During::kAnotherLock) other.emplace(env, tmp / "player.dat", true);
    if (during == During::kWriteBack) write_back.emplace();
    if (during == During::kNothing) {
      EXPECT_THROW(LockFile(env, tmp / "wplayer.dat", true), ProgramEnd);
      EXPECT_EQ(env.sleeps, 3);
      EXPECT_EQ(env.local_output, "Carrier Dropped, returning to BBS.\r\n");
      EXPECT_EQ(FileBytes(tmp / "wplayer.daX"), "held") << "another's lock stays";
    } else {
      LockFile(env, tmp / "wplayer.dat", true);
      EXPECT_EQ(env.sleeps, 6);
      EXPECT_TRUE(Ours(FileBytes(tmp / "wplayer.daX")));
      UnlockFile(tmp / "wplayer.dat");
    }
  }
}

// A lock that stays (a directory of its name cannot be removed as a lock
// file; a live holder that never lets go) ends the wait after about 10 s
// with an error naming it.
TEST(LockFile, AWaitThatNeverGetsTheLockGivesUpNamingIt) {
  const std::string live = "host=" + file_io::HostName() + " pid=" + std::to_string(file_io::ProcessId()) +
                           " start=0 hold=1\r\n";
  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "a directory" : "a live holder");
    TempDir tmp;
    PutFile(tmp / "wplayer.dat", "");
    if (directory) {
      std::filesystem::create_directory(tmp / "wplayer.daX");
    } else {
      PutFile(tmp / "wplayer.daX", live);
    }
    MemEnv env;
    try {
      LockFile(env, tmp / "wplayer.dat", true);
      FAIL() << "the wait ended with the lock";
    } catch (const InternalError& error) {
      EXPECT_EQ(error.error_number, kErrAccessDenied);
      EXPECT_EQ(std::string(error.what()), "The lock " + tmp / "wplayer.daX" + " stayed for 10 seconds" +
                                               (directory ? " and cannot be removed" : ""));
    }
    EXPECT_GE(env.millis - 1000000, 10000);
    EXPECT_LE(env.millis - 1000000, 10100);
    EXPECT_TRUE(Present(tmp / "wplayer.daX"));
  }
}

// A lock that cannot be created for any reason but another holder's is an
// error naming it; the access never goes on without the lock.
TEST(LockFile, ALockThatCannotBeCreatedIsAnErrorNamingIt) {
  TempDir tmp;
  MemEnv env;
  const std::string data = tmp / "no-such-dir/player.dat";
  try {
    LockFile(env, data, false);
    FAIL() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.error_number, kErrFileNotFound);
    EXPECT_EQ(std::string(error.what()), "cannot create the lock " + tmp / "no-such-dir/player.daX");
  }
  EXPECT_EQ(env.sleeps, 0);
}

// An older program breaks any lock after ~450 ms: the lock it then takes is
// its own. The former holder sees it lost the lock (renewed or not), its
// renewals never write it, and its release leaves it.
TEST(LockFile, ALockBrokenAndTakenByAnotherNodeIsLeftToIt) {
  TempDir tmp;
  PutFile(tmp / "wplayer.dat", "");
  PutFile(tmp / "player.dat", "");
  MemEnv env;
  const std::string other = TakeLock(env, tmp / "player.dat", true);
  const std::string lock = TakeLock(env, tmp / "wplayer.dat", true);
  EXPECT_TRUE(StillHeld(lock));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  env.millis += 500;  // long enough held to have been broken
  EXPECT_NE(FileBytes(lock).find(" beat="), std::string::npos) << "renewed while held";
  EXPECT_TRUE(StillHeld(lock)) << "a renewed lock is still its holder's";
  EXPECT_EQ(LostLock(), std::nullopt);
  std::filesystem::remove(lock);
  PutFile(lock, "");  // the older program's lock
  EXPECT_FALSE(StillHeld(lock));
  EXPECT_EQ(LostLock(), lock) << "the lost one of the two held";
  EXPECT_TRUE(StillHeld(other));
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ReleaseLock(other);
  ReleaseLock(lock);
  EXPECT_FALSE(StillHeld(lock)) << "not held by this process";
  EXPECT_TRUE(Present(lock));
  EXPECT_EQ(FileBytes(lock), "");
}

// A lock gone altogether (removed by a node that broke it and let go) is
// no longer its holder's either.
TEST(LockFile, ALockRemovedUnderItsHolderIsLost) {
  TempDir tmp;
  PutFile(tmp / "wplayer.dat", "");
  MemEnv env;
  const std::string lock = TakeLock(env, tmp / "wplayer.dat", true);
  std::filesystem::remove(lock);
  EXPECT_TRUE(StillHeld(lock)) << "a hold of less than ~400 ms cannot have been broken";
  env.millis += 500;
  EXPECT_FALSE(StillHeld(lock));
  EXPECT_EQ(LostLock(), lock);
  ReleaseLock(lock);
  EXPECT_EQ(LostLock(), std::nullopt);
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
