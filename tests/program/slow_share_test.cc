// A node on another machine whose share is slow: every write, flush and
// rename of its files takes 600 to 800 ms (the test shim put in with
// LD_PRELOAD, which also gives it another host name). Bob plays on it in the
// real welkmo, moving gold in and out of the safe he shares with Carol,
// while Carol's node here moves gold in and out of the same safe. Bob's
// renewed locks are waited for, never broken, and no gold is made or lost.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/files.h"
#include "store/lock_file.h"
#include "game/exit_write_back.h"
#include "game/shared_house.h"
#include "game/town_records.h"
#include "tests/fixtures/house_fixture.h"
#include "tests/fixtures/real_program.h"
#include "tests/store/support.h"

namespace welk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kStartGold = 100000;
constexpr int32_t kCarolsMove = 100;

// The variables of the slow node, for the programs started while it lives.
class SlowNodeEnvironment {
 public:
  explicit SlowNodeEnvironment(const std::string& dir) {
    vars_.Preload(WELK_SLOW_SHARE_SHIM);
    vars_.Set("WELK_SLOW_DIR", dir);
    vars_.Set("WELK_SLOW_MILLIS", "600-800");
    vars_.Set("WELK_HOST", "machine-a");
  }

 private:
  testing::ScopedEnvironment vars_;
};

class SlowShareTest : public HouseTest {
 protected:
  void SetUp() override {
    MoveInWithEqualPurses(kStartGold);
    WriteTodaysDayKey();
    testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  }
};

// What Carol's node did: its moves and its longest wait for one.
struct CarolsPlay {
  int moves = 0;
  int millis_longest = 0;
};

TEST_F(SlowShareTest, ASlowNodeOnAnotherMachineKeepsItsLocksAndNoGoldIsMadeOrLost) {
  const int64_t before = Ledger();

  // Carol's node: deposits and withdrawals of 100, a quarter second apart
  // as a quick caller makes them, until the pipe closes.
  int stop[2];
  int report[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(pipe(report), 0);
  const pid_t carol = fork();
  if (carol == 0) {
    close(stop[1]);
    CarolsPlay play;
    int code = 0;
    try {
      testing::SleepingEnv env;
      auto game = LoadedGame(env, 2);
      pollfd stopped{stop[0], POLLIN, 0};
      while (poll(&stopped, 1, 250) == 0) {
        const int32_t amount = play.moves % 2 == 0 ? kCarolsMove : -kCarolsMove;
        const auto asked = Clock::now();
        ChangeTownRecords(*game, TownFiles::kBoth, amount > 0 ? WriteFirst::kHost : WriteFirst::kResident,
                          [&](TownRecords& r) {
                            r.CallerHost().gold -= amount;
                            r.CallerResident().safe_gold += amount;
                            UpdateSpouseRecord(*game, r, SafeMove(amount, 0));
                            return true;
                          });
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        play.millis_longest = std::max(play.millis_longest, static_cast<int>(took));
        ++play.moves;
      }
      if (ExitWriteBack(*game, RunEnd{}) != 0) code = 1;
    } catch (...) {
      code = 2;
    }
    if (write(report[1], &play, sizeof play) != sizeof play) code = 3;
    _exit(code);
  }
  close(stop[0]);
  close(report[1]);

  // Bob on the slow machine: a deposit of 5,000 and a withdrawal of 2,000,
  // then the end of input ends the visit.
  std::string screen;
  int exit_code = -1;
  const auto started = Clock::now();
  {
    SlowNodeEnvironment slow(root);
    testing::RealVisit visit(Module("welkmo"), 1);
    const std::string stuck = visit.Follow({{"bug reports!", " "},
                                            {"Where do you wish to go", "y"},
                                            {"What is your wish", "d"},
                                            {"deposit(", "5000\r"},
                                            {"MORE", " "},
                                            {"What is your wish", "w"},
                                            {"withdraw(", "2000\r"},
                                            {"MORE", " "},
                                            {"What is your wish", ""}});
    EXPECT_EQ(stuck, "") << visit.screen();
    visit.CloseInput();
    exit_code = visit.Wait();
    screen = visit.screen();
  }
  const double bobs_seconds = std::chrono::duration<double>(Clock::now() - started).count();
  close(stop[1]);
  CarolsPlay play;
  ASSERT_EQ(read(report[0], &play, sizeof play), static_cast<ssize_t>(sizeof play));
  int status = 0;
  ASSERT_EQ(waitpid(carol, &status, 0), carol);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "Carol's node failed";

  EXPECT_EQ(exit_code, 0) << screen;
  EXPECT_EQ(screen.find("Another node took the lock"), std::string::npos) << screen;
  EXPECT_FALSE(FileExists(Lord("ERROR.LOG"))) << ReadText(Lord("ERROR.LOG"));
  // Every move of both nodes is on the disk once.
  EXPECT_EQ(Host(1).gold, kStartGold - 5000 + 2000);
  EXPECT_EQ(Resident(1).safe_gold, Resident(2).safe_gold) << "the two copies of the safe";
  EXPECT_EQ(Ledger(), before) << play.moves << " moves of Carol";
  EXPECT_EQ(Host(2).gold, kStartGold - (play.moves % 2) * kCarolsMove);
  // The slow holds were waited for, longer than the ~450 ms after which a
  // lock naming no holder is broken.
  EXPECT_GT(play.moves, 0);
  EXPECT_GT(play.millis_longest, 450) << "Carol's node never waited for a slow hold";
  EXPECT_GT(bobs_seconds, 5.0) << "the slow node's writes were not slowed";
  EXPECT_FALSE(FileExists(LockName(Lord("player.dat"))));
  EXPECT_FALSE(FileExists(LockName(Module("wplayer.dat"))));
  std::printf("Bob's slow visit %.1f s; %d moves of Carol, the longest %d ms\n", bobs_seconds, play.moves,
              play.millis_longest);
}

}  // namespace
}  // namespace welk
