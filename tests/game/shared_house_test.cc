// A shared house stays one house while both spouses, and a thief, move its
// gold on several nodes at once: every move is counted once, in both copies,
// whatever order the moves and the visits' ends come in.
#ifndef _WIN32  // the case with several processes forks
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/exit_write_back.h"
#include "town/house_menu.h"
#include "tests/fixtures/house_fixture.h"

namespace welk {
namespace {

class SharedHouseTest : public HouseTest {
 protected:
  // Types `amount` into one of the safe's moves, with a key for its pause.
  static void Type(MemEnv& env, int amount) { env.keys = std::to_string(amount) + "\r "; }

  // A caller who takes a moment over each key, so the other node's moves
  // fall between a screen's balance and the move typed on it.
  static void TypeSlowly(MemEnv& env) {
    env.before_key = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  }
};

#ifndef _WIN32
TEST_F(SharedHouseTest, TwoSpousesOnTwoNodesEndWithBothCopiesEqualToEveryMove) {
  HouseStart start;
  start.house_type = 4;
  start.gold = 5000;
  start.gems = 1000;
  start.safe_gold = 5000;
  start.safe_gems = 500;
  MoveIn(start);
  constexpr int kRounds = 60;

  const pid_t carol = fork();
  if (carol == 0) {
    testing::SleepingEnv env;
    TypeSlowly(env);
    auto game = LoadedGame(env, 2);
    for (int i = 0; i < kRounds; ++i) {
      Type(env, 7);
      DepositGold(*game, GoldPlace::kSafe);
      Type(env, 3);
      WithdrawGold(*game, GoldPlace::kSafe);
      Type(env, 4);
      TakeGems(*game);
    }
    _exit(ExitWriteBack(*game, RunEnd{}) == 0 && env.keys.empty() ? 0 : 1);
  }
  testing::SleepingEnv env;
  TypeSlowly(env);
  auto game = LoadedGame(env, 1);
  for (int i = 0; i < kRounds; ++i) {
    Type(env, 11);
    WithdrawGold(*game, GoldPlace::kSafe);
    Type(env, 2);
    DepositGold(*game, GoldPlace::kSafe);
    Type(env, 3);
    LeaveGems(*game);
  }
  EXPECT_EQ(ExitWriteBack(*game, RunEnd{}), 0);
  int status = 0;
  ASSERT_EQ(waitpid(carol, &status, 0), carol);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const int32_t gold_moved_in = kRounds * (7 - 3 - 11 + 2);
  const int16_t gems_moved_in = kRounds * (3 - 4);
  for (int n : {1, 2}) {
    EXPECT_EQ(Resident(n).safe_gold, 5000 + gold_moved_in) << n;
    EXPECT_EQ(Resident(n).safe_gems, 500 + gems_moved_in) << n;
  }
  EXPECT_EQ(Host(1).gold, 5000 - kRounds * (2 - 11));
  EXPECT_EQ(Host(2).gold, 1000 - kRounds * (7 - 3));
  EXPECT_EQ(Host(1).gems, 1000 - kRounds * 3);
  EXPECT_EQ(Host(2).gems, 5 + kRounds * 4);
  // Every move was mailed to the other spouse, each mail whole.
  EXPECT_EQ(Occurrences(Mail(2), "`0Welkmore Transaction\r\n" + std::string(kMailRule) + "\r\n`0Bob "), 3 * kRounds);
  EXPECT_EQ(Occurrences(Mail(1), "`0Welkmore Transaction\r\n" + std::string(kMailRule) + "\r\n`0Carol "), 3 * kRounds);
}
#endif

TEST_F(SharedHouseTest, TheftsOnAnotherNodeLimitLaterWithdrawalsAndSurviveTheExit) {
  HouseStart start;
  start.safe_gold = 1000;
  MoveIn(start);
  MemEnv env("W300\r W200\r R ");
  auto game = LoadedGame(env);
  // A thief halves the safe in both copies before Bob opens it, and again
  // while he types his first amount.
  env.before_key = [&](int keys_read) {
    if (keys_read > 1) return;
    for (int n : {1, 2}) {
      UpdateRecord<ResidentRecord>(env, Module("wplayer.dat"), n, true,
                                   [](ResidentRecord& r) { r.safe_gold /= 2; });
    }
  };
  HouseMenu(*game);
  const std::string plain = env.PlainOutput();
  const size_t shown = plain.find("You currently have 500 deposited.");
  const size_t refused = plain.find("300\r\n\r\n\r\nYou don't have that much gold deposited!\r\n", shown);
  const size_t fresh = plain.find("You currently have 250 deposited.", refused);
  const size_t taken = plain.find("200 gold withdrawn.   50 gold remains in the safe.", fresh);
  EXPECT_NE(shown, std::string::npos) << plain;
  EXPECT_NE(refused, std::string::npos) << plain;
  EXPECT_NE(fresh, std::string::npos) << plain;
  EXPECT_NE(taken, std::string::npos) << plain;

  EXPECT_EQ(ExitWriteBack(*game, RunEnd{}), 0);
  EXPECT_EQ(Resident(1).safe_gold, 50);
  EXPECT_EQ(Resident(2).safe_gold, 50);
  EXPECT_EQ(Resident(1).at_home, 0);
  EXPECT_EQ(Host(1).gold, 1200);
  EXPECT_EQ(Mail(2), TransactionMail("`0Bob `2has taken `$200 `2gold from your house's safe."));
}

}  // namespace
}  // namespace welk
