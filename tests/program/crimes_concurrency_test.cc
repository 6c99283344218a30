// Two nodes commit crimes against one victim at the same time while the
// victim moves gold in and out of the safe on a third: every kidnapping,
// every halving of the safe and every move of the victim is on disk once.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "town/dark_area.h"
#include "game/exit_write_back.h"
#include "game/town_records.h"
#include "tests/fixtures/crime_fixture.h"
#include "tests/fixtures/drawn_env.h"

namespace welk {
namespace {

constexpr int kCrimesEach = 5;              // kidnappings, and as many thefts, per thief
constexpr int32_t kSafe = 1 << 30;          // the victim's safe at start-up
constexpr int32_t kVictimMove = 1 << 20;    // what the victim moves at a time
constexpr int32_t kVictimGold = 64 * kVictimMove;
constexpr int kVictimMoves = 60;

using CrimesConcurrencyTest = CrimeTest;

TEST_F(CrimesConcurrencyTest, TwoThievesAndThePlayingVictimLoseAndDoubleNothing) {
  // Carol (2) is the only parent and the only safe; Alice (0) and Bob (1)
  // each have the price of their crimes on hand.
  for (int thief : {0, 1}) ChangeHost(thief, [](HostPlayer& p) { p.gold = kCrimesEach * 4000000; });
  ChangeHost(2, [](HostPlayer& p) {
    p.kids = 100;
    p.gold = kVictimGold;
  });
  ChangeResident(2, [](ResidentRecord& r) {
    r.owns_house = 1;
    r.house_type = 3;
    r.safe_gold = kSafe;
  });
  const int32_t bank = Host(0).bank;

  // The three nodes start together when the pipe opens, each with its
  // start-up tables already loaded: a thief who loaded them after the other
  // thief's first kidnapping would find that thief the lowest parent.
  int start[2];
  int ready[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(ready), 0);
  pid_t thieves[2];
  for (int16_t thief : {0, 1}) {
    const pid_t pid = fork();
    if (pid == 0) {
      int code = 0;
      char go = 0;
      try {
        Drawn<testing::SleepingEnv> env("", {});
        auto game = GameWithTables(env, thief);
        if (write(ready[1], "r", 1) != 1 || read(start[0], &go, 1) != 1) _exit(3);
        for (int i = 0; i < kCrimesEach; ++i) {
          game->resident.visited_dark_area = 0;
          env.keys = "GY ";
          DarkArea(*game);
          game->resident.visited_dark_area = 0;
          env.keys = "S ";
          env.draws = {2};
          DarkArea(*game);
          if (!env.keys.empty() || !env.draws.empty()) code = 1;
        }
        if (ExitWriteBack(*game, RunEnd{}) != 0) code = 1;
      } catch (...) {
        code = 2;
      }
      _exit(code);
    }
    thieves[thief] = pid;
  }

  // Carol plays meanwhile: her safe's deposits and withdrawals, each a move
  // on the disk's current balance.
  testing::SleepingEnv env;
  auto carol = GameWithTables(env, 2);
  close(ready[1]);  // a thief that ends early ends the wait
  char both[2];
  for (size_t got = 0; got < sizeof both;) {
    const ssize_t n = read(ready[0], both + got, sizeof both - got);
    ASSERT_GT(n, 0);
    got += static_cast<size_t>(n);
  }
  ASSERT_EQ(write(start[1], "gg", 2), 2);
  for (int i = 0; i < kVictimMoves; ++i) {
    const int32_t amount = i % 3 == 2 ? -kVictimMove : kVictimMove;  // deposit, deposit, withdraw
    ChangeTownRecords(*carol, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& r) {
      HostPlayer& me = r.CallerHost();
      ResidentRecord& safe = r.CallerResident();
      if (me.gold < amount || safe.safe_gold < -amount) return false;
      me.gold -= amount;
      safe.safe_gold += amount;
      return true;
    });
  }
  ExitWriteBack(*carol, RunEnd{});

  for (pid_t pid : thieves) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "thief killed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // Each kidnapping moved one child, paid once.
  EXPECT_EQ(Host(2).kids, 100 - 2 * kCrimesEach);
  for (int thief : {0, 1}) {
    SCOPED_TRACE(thief);
    EXPECT_EQ(Host(thief).kids, kCrimesEach);
    EXPECT_EQ(Host(thief).gold, 0);
    EXPECT_EQ(Resident(thief).last_stolen, 2);
    EXPECT_EQ(Resident(thief).last_robbed, 2);
    EXPECT_EQ(Resident(thief).crimes, 2 * kCrimesEach);
    EXPECT_GT(Host(thief).bank, bank);
  }
  // The safe's halves went to the thieves' banks and Carol's moves stayed:
  // the balances are multiples of 2^10 throughout, so no halving drops a piece.
  const int64_t loot = int64_t{Host(0).bank} - bank + Host(1).bank - bank;
  const int64_t carol_moved = int64_t{kVictimGold} - Host(2).gold;
  EXPECT_EQ(Resident(2).safe_gold + loot, int64_t{kSafe} + carol_moved);
  EXPECT_NE(carol_moved, 0);

  // Twenty whole messages, none interleaved.
  const std::string got = ReadText(Lord("MAIL2.DAT"));
  size_t whole = 0;
  for (const char* thief : {"Alice", "Bob"}) {
    whole += kCrimesEach * (MailText(Message::kKidTaken, thief).size() +
                            MailText(Message::kGoldStolen, thief).size());
  }
  EXPECT_EQ(got.size(), whole);
  for (const char* thief : {"Alice", "Bob"}) {
    for (Message message : {Message::kKidTaken, Message::kGoldStolen}) {
      const std::string one = MailText(message, thief);
      int found = 0;
      for (size_t at = got.find(one); at != std::string::npos; at = got.find(one, at + 1)) ++found;
      EXPECT_EQ(found, kCrimesEach) << thief;
    }
  }
}

}  // namespace
}  // namespace welk
