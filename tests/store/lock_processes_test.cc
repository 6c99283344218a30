// Locks between real processes: a live holder is waited for however long it
// holds (even through a flush slowed to 0.8 s), a dead one's lock is broken
// after ~450 ms, a holder on another machine is known by its renewals, and
// the locks another account leaves or a directory it cannot write end in an
// error naming the file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "store/errors.h"
#include "store/file_io.h"
#include "store/lock_file.h"
#include "store/record_io.h"
#include "tests/store/support.h"

namespace welk {
namespace {

using Clock = std::chrono::steady_clock;
using testing::FileBytes;
using testing::Present;
using testing::PutFile;
using testing::SleepingEnv;
using testing::TempDir;

constexpr uid_t kNobody = 65534;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `body` in a child process; its exit code (1000 + a signal).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// A child that takes the lock, says so through a pipe and holds it for
// `hold_millis`, then lets go (or, with `release` cleared, just ends).
// Exits 1 when its lock was no longer its own at the end.
pid_t StartHolder(const std::string& data, int hold_millis, bool release) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    SleepingEnv env;
    const std::string lock = TakeLock(env, data, true);
    const std::string mine = FileBytes(lock);
    if (write(ready[1], "r", 1) != 1) _exit(3);
    usleep(static_cast<useconds_t>(hold_millis) * 1000);
    if (!release) _exit(0);
    const bool kept = FileBytes(lock).rfind(mine.substr(0, mine.size() - 2), 0) == 0;
    ReleaseLock(lock);
    _exit(kept ? 0 : 1);
  }
  close(ready[1]);
  char byte = 0;
  const bool taken = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return taken ? pid : -1;
}

// Seconds until the lock of `data` was taken here (then released); the
// number of waits in *waits.
double SecondsToTake(const std::string& data, int* waits = nullptr) {
  const auto start = Clock::now();
  SleepingEnv env;
  const std::string lock = TakeLock(env, data, true);
  const double waited = SecondsSince(start);
  ReleaseLock(lock);
  if (waits != nullptr) *waits = env.sleeps;
  return waited;
}

int ExitOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

TEST(LockProcesses, ALiveHolderOnThisMachineIsWaitedForAndNeverBroken) {
  TempDir tmp;
  PutFile(tmp / "wplayer.dat", "");
  const pid_t holder = StartHolder(tmp / "wplayer.dat", 2000, true);
  ASSERT_GT(holder, 0);
  const double waited = SecondsToTake(tmp / "wplayer.dat");
  EXPECT_EQ(ExitOf(holder), 0) << "the holder's lock was broken";
  EXPECT_GT(waited, 1.5);
  std::printf("waited %.2f s for a holder of 2 s\n", waited);
}

// The lock of a holder that ended without letting go (killed), also one
// its parent has not reaped yet, and an empty one as DOS programs leave it:
// broken after the ninth wait.
TEST(LockProcesses, ADeadHoldersLockAndAnEmptyOneAreBrokenAfterAbout450Ms) {
  enum class Left { kDeadHolder, kUnreapedHolder, kEmpty };
  for (Left left : {Left::kDeadHolder, Left::kUnreapedHolder, Left::kEmpty}) {
    const char* what = left == Left::kDeadHolder       ? "a dead holder's lock"
                       : left == Left::kUnreapedHolder ? "an unreaped holder's lock"
                                                       : "an empty lock";
    SCOPED_TRACE(what);
    TempDir tmp;
    PutFile(tmp / "player.dat", "");
    pid_t holder = -1;
    if (left == Left::kEmpty) {
      PutFile(tmp / "player.daX", "");
    } else {
      holder = StartHolder(tmp / "player.dat", 0, false);
      ASSERT_GT(holder, 0);
      if (left == Left::kDeadHolder) {
        ASSERT_EQ(ExitOf(holder), 0);
      } else {
        usleep(100 * 1000);  // it has ended by now; it stays until it is waited for
      }
      ASSERT_TRUE(Present(tmp / "player.daX"));
    }
    int waits = 0;
    const double waited = SecondsToTake(tmp / "player.dat", &waits);
    EXPECT_EQ(waits, 9);
    if (left == Left::kUnreapedHolder) {
      EXPECT_EQ(ExitOf(holder), 0);
    }
    std::printf("%s broken after %.3f s\n", what, waited);
  }
}

// A holder on another machine cannot be asked whether it lives; its
// renewals show it. The waiter here waits through 1.2 s of them; the
// renewal ends with the hold and never makes the lock again.
TEST(LockProcesses, AHolderElsewhereIsKnownByItsRenewals) {
  TempDir tmp;
  PutFile(tmp / "wplayer.dat", "");
  const std::string lock = tmp / "wplayer.daX";
  const std::string elsewhere = "host=elsewhere pid=1 start=0 hold=1";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    int error = 0;
    if (file_io::CreateExclusive(lock, elsewhere + "\r\n", &error) != file_io::Create::kCreated) _exit(2);
    bool kept = false;
    {
      file_io::LockRenewal renewal(lock, elsewhere, 100);
      if (write(ready[1], "r", 1) != 1) _exit(3);
      usleep(1200 * 1000);
      kept = FileBytes(lock).rfind(elsewhere + " beat=", 0) == 0;
    }
    std::filesystem::remove(lock);
    usleep(300 * 1000);
    _exit(kept && !Present(lock) ? 0 : 1);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const double waited = SecondsToTake(tmp / "wplayer.dat");
  EXPECT_EQ(ExitOf(holder), 0) << "the renewed lock was broken, or made again";
  EXPECT_GT(waited, 0.9);
}

// As root, permissions do not apply: the checks run as nobody.
int AsNobody(const std::function<int()>& body) {
  return InChild([&] {
    if (geteuid() == 0 && setuid(kNobody) != 0) return 97;
    return body();
  });
}

// The error's number and text in one code for the child's exit.
int ErrorOf(Env& env, const std::string& data, const std::string& text, int number) {
  try {
    LockFile(env, data, false);
  } catch (const InternalError& error) {
    if (std::string(error.what()) != text) return 10;
    return error.error_number == number ? 0 : 11;
  }
  return 12;
}

TEST(LockProcesses, ALockOfAnotherAccountInAStickyDirectoryEndsTheWaitNamingIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a lock of another account: run as root";
  TempDir tmp;
  const std::string dir = tmp / "lord";
  std::filesystem::create_directory(dir);
  chmod(tmp.dir().c_str(), 0755);
  chmod(dir.c_str(), 01777);
  PutFile(dir + "/player.dat", "");
  chmod((dir + "/player.dat").c_str(), 0666);
  PutFile(dir + "/player.daX", "");  // root's, left by a node of that account
  const std::string text = "The lock " + dir + "/player.daX stayed for 10 seconds and cannot be removed";
  EXPECT_EQ(AsNobody([&] {
              MemEnv env;
              return ErrorOf(env, dir + "/player.dat", text, kErrAccessDenied);
            }),
            0);
  EXPECT_TRUE(Present(dir + "/player.daX"));
}

TEST(LockProcesses, ALockInADirectoryTheAccountCannotWriteIsAnErrorNamingIt) {
  TempDir tmp;
  const std::string dir = tmp / "lord";
  std::filesystem::create_directory(dir);
  PutFile(dir + "/player.dat", "");
  chmod(tmp.dir().c_str(), 0755);
  chmod(dir.c_str(), 0555);
  const std::string text = "cannot create the lock " + dir + "/player.daX";
  EXPECT_EQ(AsNobody([&] {
              MemEnv env;
              return ErrorOf(env, dir + "/player.dat", text, kErrAccessDenied);
            }),
            0);
  chmod(dir.c_str(), 0755);
}

// ---- A flush slowed to 0.8 s ----

constexpr int kCoupleMoves = 3;
constexpr int32_t kCoupleStep = 1000;
constexpr int32_t kWithdrawal = 100;
constexpr int32_t kStartSafe = 1000000;

// Run by the test below under strace, which slows every flush to 0.8 s: a
// couple's moves, each replacing wplayer.dat (flushed) under its lock.
TEST(LockProcesses, DISABLED_CouplesMovesWithSlowFlushes) {
  const char* path = std::getenv("WELK_SLOW_FLUSH_FILE");
  ASSERT_NE(path, nullptr);
  SleepingEnv env;
  for (int i = 0; i < kCoupleMoves; ++i) {
    ScopedLock lock(env, path, true);
    std::map<int, std::vector<uint8_t>> images;
    for (int spouse : {0, 1}) {
      ResidentRecord r = ReadRecord<ResidentRecord>(path, spouse);
      r.safe_gold += kCoupleStep;
      const auto image = Encode(r);
      images[spouse].assign(image.begin(), image.end());
    }
    ReplaceRawRecords(path, ResidentRecord::kSize, images);
  }
}

TEST(LockProcesses, AFlushSlowedTo800MsLosesNoOtherNodesMove) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot run here";
  }
  TempDir tmp;
  const std::string path = tmp / "wplayer.dat";
  std::vector<ResidentRecord> residents(3);
  for (ResidentRecord& r : residents) r.safe_gold = kStartSafe;
  CreateRecordFile(path, residents);

  const std::string self = file_io::ProgramPath();
  const auto start = Clock::now();
  const pid_t couple = fork();
  if (couple == 0) {
    setenv("WELK_SLOW_FLUSH_FILE", path.c_str(), 1);
    // The leak check of a sanitized build cannot run under strace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
    execlp("strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync", "-e",
           "inject=fsync,fdatasync:delay_enter=800000", self.c_str(),
           "--gtest_also_run_disabled_tests",
           "--gtest_filter=LockProcesses.DISABLED_CouplesMovesWithSlowFlushes",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Another node withdraws from Carol's safe meanwhile, each time in place
  // under the same lock.
  SleepingEnv env;
  int withdrawals = 0;
  double longest_wait = 0;
  int status = 0;
  while (waitpid(couple, &status, WNOHANG) == 0) {
    const auto asked = Clock::now();
    UpdateRecord<ResidentRecord>(env, path, 2, true, [](ResidentRecord& r) { r.safe_gold -= kWithdrawal; });
    longest_wait = std::max(longest_wait, SecondsSince(asked));
    ++withdrawals;
    usleep(20 * 1000);
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the couple's node failed";
  const double took = SecondsSince(start);
  EXPECT_GT(took, kCoupleMoves * 0.8) << "the flushes were not slowed";
  EXPECT_GT(longest_wait, 0.45) << "the withdrawals never waited for a slow flush";
  const auto after = ReadRecords<ResidentRecord>(path, 3);
  EXPECT_EQ(after[0].safe_gold, kStartSafe + kCoupleMoves * kCoupleStep);
  EXPECT_EQ(after[1].safe_gold, kStartSafe + kCoupleMoves * kCoupleStep);
  EXPECT_EQ(after[2].safe_gold, kStartSafe - withdrawals * kWithdrawal) << withdrawals << " withdrawals";
  EXPECT_FALSE(Present(tmp / "wplayer.daX"));
  std::printf("%d withdrawals beside %d slow moves in %.1f s; the longest wait %.2f s\n", withdrawals,
              kCoupleMoves, took, longest_wait);
}


// ---- A holder stalled between its lock's create and its line ----

// The take's time on the real clock, as a node's own env keeps it.
class RealClockEnv : public StoreEnv {
 public:
  void LocalWrite(std::string_view) override {}
  int64_t NowMillis() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  }
  void SleepMillis(int millis) override { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); }
};

// Run by the test below under strace, which holds the write of the lock's
// line 0.9 s: takes the lock and ends 0 when it knows, before it would
// write, that the lock is no longer its own.
TEST(LockProcesses, DISABLED_TakesALockWhoseLineIsWrittenLate) {
  const char* path = std::getenv("WELK_LATE_LINE_FILE");
  ASSERT_NE(path, nullptr);
  RealClockEnv env;
  const std::string lock = TakeLock(env, path, true);
  EXPECT_FALSE(StillHeld(lock)) << "broken while its line was being written, and it would write";
  EXPECT_EQ(LostLock(), lock);
  ReleaseLock(lock);
}

// On a local disk the lock's name comes a moment before its line. A holder
// stopped just there (here: its write held 0.9 s) shows an empty lock,
// which a waiter breaks after ~450 ms and takes; the stalled holder then
// counts the stall in its hold's age, so it looks and knows it lost the
// lock, and its release leaves the waiter's lock.
TEST(LockProcesses, AHolderStalledBeforeItsLineKnowsItLostTheLock) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot run here";
  }
  TempDir tmp;
  const std::string path = tmp / "wplayer.dat";
  const std::string lock = tmp / "wplayer.daX";
  PutFile(path, "");
  const std::string self = file_io::ProgramPath();
  const pid_t stalled = fork();
  if (stalled == 0) {
    setenv("WELK_LATE_LINE_FILE", path.c_str(), 1);
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
    execlp("strace", "strace", "-f", "-qq", "-o", "/dev/null", "-P", lock.c_str(), "-e", "trace=write", "-e",
           "inject=write:delay_enter=900000", self.c_str(), "--gtest_also_run_disabled_tests",
           "--gtest_filter=LockProcesses.DISABLED_TakesALockWhoseLineIsWrittenLate",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto start = Clock::now();
  while (!Present(lock) && SecondsSince(start) < 20) usleep(1000);
  ASSERT_TRUE(Present(lock)) << "the stalled holder never made its lock";
  EXPECT_EQ(FileBytes(lock), "") << "its line was not held back";
  SleepingEnv env;
  const std::string taken = TakeLock(env, path, true);
  const std::string mine = FileBytes(taken);
  EXPECT_EQ(env.sleeps, 9) << "the empty lock was broken after the ninth wait";
  EXPECT_EQ(ExitOf(stalled), 0) << "the stalled holder took the lock for its own";
  EXPECT_EQ(FileBytes(lock).rfind(mine.substr(0, mine.size() - 2), 0), 0u)
      << "its release removed or wrote the waiter's lock";
  ReleaseLock(taken);
  EXPECT_FALSE(Present(lock));
}

}  // namespace
}  // namespace welk
