// The safe's four moves: what they show, what they write at once to both
// copies of a shared house and to the pocket, what they mail, and every
// refusal leaving the files as they were.
#include <gtest/gtest.h>

#include <functional>

#include "town/house_menu.h"
#include "tests/fixtures/house_fixture.h"

namespace welk {
namespace {

using SafeMoveFn = std::function<void(Game&)>;
// Giving the four moves one signature lets a table row name its move. The gold moves also take a
// place, fixed here to the safe.
const SafeMoveFn kTake = [](Game& g) { TakeGems(g); };
const SafeMoveFn kLeave = [](Game& g) { LeaveGems(g); };
const SafeMoveFn kWithdraw = [](Game& g) { WithdrawGold(g, GoldPlace::kSafe); };
const SafeMoveFn kDeposit = [](Game& g) { DepositGold(g, GoldPlace::kSafe); };

class HouseSafeTest : public HouseTest {};

// The start {} can be read off the transcripts: 1000 gold and 5 gems in the pocket, 600 gold and 7
// gems in the safe. Typing 1 means all, so "take 1" moves 7 gems and leaves 12 in the pocket.
TEST_F(HouseSafeTest, EachDirectionShowsItsLinesAndMovesBothCopiesAtOnce) {
  constexpr char kBob[] = "`0Bob `2has ";
  struct Case {
    const char* name;
    SafeMoveFn move;
    HouseStart start;
    const char* typed;
    const char* shown;  // the whole plain transcript
    // These four are the totals after the move: the caller's pocket, then the safe as both copies
    // of the house must hold it.
    int32_t gold, safe_gold;
    int16_t gems, safe_gems;
    const char* mail;   // the body after "`0Bob `2has "
  };
  HouseStart rich;
  rich.gold = 20000;
  HouseStart broke;
  broke.gold = 0;
  // The pocket has room for 647 more gold, since 2147483000 + 647 = 2147483647, the most an
  // int32_t holds. Of the 1000 in the safe, 353 stay behind.
  HouseStart full_pocket;
  full_pocket.gold = 2147483000;
  full_pocket.safe_gold = 1000;
  // 93 gems on top of the 7 stored make exactly 100, the most this safe accepts. The refusal test
  // starts with 94 to step one past it.
  HouseStart gem_pocket;
  gem_pocket.gems = 93;
  // Limits are tested at the last value that is still accepted: 600 + 9400 gold fills the safe to
  // 10000, and 9401 is refused in the next test. A deposit of "all" from an empty pocket is no
  // refusal: it moves 0 and still sends its letter.
  const Case cases[] = {
      {"take 1 = all", kTake, {}, "1",
       "\r\nYou currently have 7 deposited.\r\n\r\nEnter Amount to take(1 for all): 1\r\n\r\n"
       "\r\n7 gems taken.   0 gems remain in safe.\r\n",
       1000, 600, 12, 0, "withdrawn `$7 `2gems from your house's bank."},
      {"take some", kTake, {}, "3",
       "\r\nYou currently have 7 deposited.\r\n\r\nEnter Amount to take(1 for all): 3\r\n\r\n"
       "\r\n3 gems taken.   4 gems remain in safe.\r\n",
       1000, 600, 8, 4, "withdrawn `$3 `2gems from your house's bank."},
      {"leave 1 = all on hand", kLeave, {}, "1",
       "\r\nYou currently have 7 deposited and 5 on hand.\r\n\r\n"
       "Enter Amount to leave(1 for all): 1\r\n\r\n\r\n5 gems deposited.   12 gems currently in safe.\r\n",
       1000, 600, 0, 12, "deposited `$5 `2gems in your house's safe."},
      {"leave up to the capacity", kLeave, gem_pocket, "93",
       "\r\nYou currently have 7 deposited and 93 on hand.\r\n\r\n"
       "Enter Amount to leave(1 for all): 93\r\n\r\n\r\n93 gems deposited.   100 gems currently in safe.\r\n",
       1000, 600, 0, 100, "deposited `$93 `2gems in your house's safe."},
      {"withdraw 1 = all", kWithdraw, {}, "1",
       "\r\nYou currently have 600 deposited.\r\n\r\nEnter Amount to withdraw(1 for all): 1\r\n\r\n"
       "\r\n600 gold withdrawn.   0 gold remains in the safe.\r\n",
       1600, 0, 5, 7, "taken `$600 `2gold from your house's safe."},
      {"withdraw up to the largest gold on hand", kWithdraw, full_pocket, "647",
       "\r\nYou currently have 1000 deposited.\r\n\r\nEnter Amount to withdraw(1 for all): 647\r\n\r\n"
       "\r\n647 gold withdrawn.   353 gold remains in the safe.\r\n",
       2147483647, 353, 5, 7, "taken `$647 `2gold from your house's safe."},
      {"deposit 1 = all on hand", kDeposit, {}, "1",
       "\r\nYou currently have 600 deposited and 1000 gold on hand.\r\n\r\n"
       "Enter amount you wish to deposit(1 for all): 1\r\n\r\n\r\n1000 gold deposited.   1600 gold currently in safe.\r\n",
       0, 1600, 5, 7, "deposited `$1000 `2gold in your house's safe."},
      {"deposit up to the capacity", kDeposit, rich, "9400",
       "\r\nYou currently have 600 deposited and 20000 gold on hand.\r\n\r\n"
       "Enter amount you wish to deposit(1 for all): 9400\r\n\r\n\r\n9400 gold deposited.   10000 gold currently in safe.\r\n",
       10600, 10000, 5, 7, "deposited `$9400 `2gold in your house's safe."},
      {"deposit 1 with nothing on hand moves 0 and says so", kDeposit, broke, "1",
       "\r\nYou currently have 600 deposited and 0 gold on hand.\r\n\r\n"
       "Enter amount you wish to deposit(1 for all): 1\r\n\r\n\r\n0 gold deposited.   600 gold currently in safe.\r\n",
       0, 600, 5, 7, "deposited `$0 `2gold in your house's safe."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveIn(c.start);
    // The letter is compared as a whole file below, so one left by an earlier case must be gone
    // before the move.
    DeleteIfExists(Lord("MAIL2.DAT"));
    // The Enter ends the amount and the space answers the closing pause. An empty key queue
    // afterwards shows that the move asked for exactly these keys.
    MemEnv env(std::string(c.typed) + "\r ");
    auto game = LoadedGame(env);
    c.move(*game);
    EXPECT_EQ(env.PlainOutput(), std::string(c.shown) + std::string(kPause));
    EXPECT_TRUE(env.keys.empty());
    // On disk before the visit ends, in both copies of the house.
    EXPECT_EQ(Host(1).gold, c.gold);
    EXPECT_EQ(Host(1).gems, c.gems);
    for (int n : {1, 2}) {
      EXPECT_EQ(Resident(n).safe_gold, c.safe_gold) << n;
      EXPECT_EQ(Resident(n).safe_gems, c.safe_gems) << n;
    }
    // Sharing a house means sharing the safe alone: the spouse's bank gold and pocket must come
    // through a move unchanged.
    EXPECT_EQ(Resident(2).bank_gold, 50);
    EXPECT_EQ(Host(2).gold, 1000);
    // The tables in memory have to follow the disk as well, or later code in the same visit would
    // work from the old amounts.
    EXPECT_EQ(game->resident_table[1].safe_gold, c.safe_gold);
    EXPECT_EQ(game->resident_table[1].safe_gems, c.safe_gems);
    EXPECT_EQ(game->host_table[1].gold, c.gold);
    EXPECT_EQ(Mail(2), TransactionMail(kBob + std::string(c.mail)));
    EXPECT_EQ(Mail(1), "");
  }
}

// Each case compares both data files byte for byte around the move, so even a rewrite of an
// unrelated field would fail it.
TEST_F(HouseSafeTest, RefusalsChangeNoFileAndMailNobody) {
  HouseStart empty;
  empty.safe_gold = 0;
  empty.safe_gems = 0;
  HouseStart rich;
  rich.gold = 20000;
  HouseStart gem_pocket;
  gem_pocket.gems = 94;
  // Both totals overflow their fields: 2147483000 + 1000 is past 2147483647, and 32000 + 1000 gems
  // is past 32767. The pocket does hold the 1000 typed, so the on-hand check is not what stops
  // these moves.
  HouseStart brim;  // totals past what the fields hold
  brim.house_type = 4;
  brim.safe_gold = 2147483000;
  brim.safe_gems = 32000;
  brim.gems = 1000;
  // Here the pocket is the side that overflows. Withdrawing 648 would give 2147483648, one too
  // many, and 32000 + 1000 gems would not fit in 16 bits. The safe holds enough for both requests.
  HouseStart full_pocket;
  full_pocket.gold = 2147483000;
  full_pocket.gems = 32000;
  full_pocket.safe_gold = 1000;
  full_pocket.safe_gems = 1000;
  struct Case {
    const char* name;
    SafeMoveFn move;
    HouseStart start;
    const char* typed;
    const char* after;  // the plain transcript after the typed amount; a pause follows unless silent
    bool silent = false;
  };
  // The oversized numbers are chosen so that cutting them to the field's width would leave a
  // believable amount: 65543 would become 7, all the gems in the safe, and 2^32 + 1 would become
  // 1, which means everything on hand.
  const Case cases[] = {
      {"take 1 from an empty safe", kTake, empty, "1", "\r\n\r\nYou don't have that many gems deposited!\r\n"},
      {"take more than stored", kTake, {}, "8", "\r\n\r\nYou don't have that many gems deposited!\r\n"},
      {"take 0", kTake, {}, "0", "\r\n0 gems taken.  7 gems remain in safe.\r\n"},
      {"take negative", kTake, {}, "-1", "\r\nYou can't take out negative amounts!\r\n"},
      {"take past the gems a pocket holds", kTake, full_pocket, "1000",
       "\r\n\r\nYou can't carry that many gems!\r\n"},
      {"leave 0", kLeave, {}, "0", "\r\n0 gems left.   7 gems currently in safe.\r\n"},
      // A typed number too large for its field is 0, not its low bits (10).
      {"leave 65546", kLeave, {}, "65546", "\r\n0 gems left.   7 gems currently in safe.\r\n"},
      {"take 65543", kTake, {}, "65543", "\r\n0 gems taken.  7 gems remain in safe.\r\n"},
      {"deposit 2^32 + 1", kDeposit, {}, "4294967297", "\r\n0 gold deposited.  600 gold remains stored.\r\n"},
      {"leave negative", kLeave, {}, "-5", "\r\nYou can't deposit negative amounts!\r\n"},
      {"leave more than on hand", kLeave, {}, "6", "\r\n\r\nYou don't have that many gems to deposit!\r\n"},
      {"leave one past the capacity", kLeave, gem_pocket, "94",
       "\r\n\r\nI'm sorry, but your safe cannot hold that many gems!\r\n"},
      {"leave past the field: dropped silently", kLeave, brim, "1000", "\r\n", true},
      {"withdraw 1 from an empty safe", kWithdraw, empty, "1", "\r\n\r\nYou don't have that much gold deposited!\r\n"},
      {"withdraw 0", kWithdraw, {}, "0", "\r\n0 gold withdrawn.   600 gold remains in safe.\r\n"},
      {"withdraw negative", kWithdraw, {}, "-1", "\r\nYou can't take out negative ammounts!\r\n"},
      {"withdraw past the gold a pocket holds", kWithdraw, full_pocket, "648",
       "\r\n\r\nYou can't carry that much gold!\r\n"},
      {"deposit 0", kDeposit, {}, "0", "\r\n0 gold deposited.  600 gold remains stored.\r\n"},
      {"deposit negative", kDeposit, {}, "-1", "\r\nYou can't deposit negative amounts!\r\n"},
      {"deposit more than on hand", kDeposit, {}, "1001", "\r\n\r\nYou don't have that much gold to deposit!\r\n"},
      {"deposit one past the capacity", kDeposit, rich, "9401",
       "\r\n\r\nI'm sorry but your safe cannot hold that much gold!\r\n"},
      {"deposit past the field: dropped silently", kDeposit, brim, "1000", "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveIn(c.start);
    DeleteIfExists(Lord("MAIL2.DAT"));
    // Taken after MoveIn has set up the case and before the game is loaded, so loading must leave
    // the files alone too.
    const std::string players = ReadText(Lord("player.dat"));
    const std::string residents = ReadText(Module("wplayer.dat"));
    MemEnv env(std::string(c.typed) + "\r ");
    auto game = LoadedGame(env);
    c.move(*game);
    EXPECT_EQ(AfterPrompt(env.PlainOutput()),
              std::string(c.typed) + "\r\n" + c.after + (c.silent ? std::string() : std::string(kPause)));
    // A silent refusal returns without a pause, which leaves the space unread in the queue.
    EXPECT_EQ(env.keys, c.silent ? " " : "");
    EXPECT_EQ(ReadText(Lord("player.dat")), players);
    EXPECT_EQ(ReadText(Module("wplayer.dat")), residents);
    EXPECT_EQ(Mail(2), "");
    // The copy in memory must be untouched as well, since a changed one could still reach the disk
    // when the visit ends.
    EXPECT_EQ(game->host.gold, c.start.gold);
    EXPECT_EQ(game->resident.safe_gems, c.start.safe_gems);
  }
}

TEST_F(HouseSafeTest, AnUnmarriedCallerWritesOnlyHisOwnRecordsAndMailsNobody) {
  HouseStart single;
  single.married = false;
  MoveIn(single);
  const std::string players = ReadText(Lord("player.dat"));
  const std::string residents = ReadText(Module("wplayer.dat"));
  // One amount and one pause key for each of the four moves, in the order they are called.
  MemEnv env("400\r 300\r 1\r 1\r ");
  auto game = LoadedGame(env);
  DepositGold(*game, GoldPlace::kSafe);
  WithdrawGold(*game, GoldPlace::kSafe);
  TakeGems(*game);
  LeaveGems(*game);
  EXPECT_TRUE(env.keys.empty());

  // Gold in the safe goes 600 + 400 - 300 = 700 and in the pocket 1000 - 400 + 300 = 900. The 7
  // stored gems join the 5 in the pocket, then all 12 go back.
  EXPECT_EQ(Resident(1).safe_gold, 700);
  EXPECT_EQ(Resident(1).safe_gems, 12);
  EXPECT_EQ(Host(1).gold, 900);
  EXPECT_EQ(Host(1).gems, 0);
  // Every other byte of both files is as it was.
  auto without = [](std::string bytes, int record, int size) {
    return bytes.erase(static_cast<size_t>(record) * size, size);
  };
  EXPECT_EQ(without(ReadText(Module("wplayer.dat")), 1, ResidentRecord::kSize),
            without(residents, 1, ResidentRecord::kSize));
  EXPECT_EQ(without(ReadText(Lord("player.dat")), 1, HostPlayer::kSize),
            without(players, 1, HostPlayer::kSize));
  for (int n = 0; n < 3; ++n) EXPECT_FALSE(FileExists(Lord("MAIL" + std::to_string(n) + ".DAT"))) << n;
}

TEST_F(HouseSafeTest, OneForAllTakesWhatTheDiskHoldsWhenTheAmountIsTyped) {
  MoveIn();
  MemEnv env("1\r ");
  auto game = LoadedGame(env);
  // Carol withdraws 200 on her node while Bob types.
  env.before_key = [&](int keys_read) {
    // The hook acts before the first key alone, when the prompt is already waiting. Both copies
    // are lowered, as a shared house keeps its safe in each.
    if (keys_read != 0) return;
    for (int n : {1, 2}) {
      UpdateRecord<ResidentRecord>(env, Module("wplayer.dat"), n, true,
                                   [](ResidentRecord& r) { r.safe_gold -= 200; });
    }
  };
  WithdrawGold(*game, GoldPlace::kSafe);
  // "All" has to be worked out from the disk after the typing: 600 - 200 = 400, and 1000 + 400 =
  // 1400 in the pocket. Using the 600 loaded earlier would create 200 gold from nothing.
  EXPECT_NE(env.PlainOutput().find("400 gold withdrawn.   0 gold remains in the safe."), std::string::npos)
      << env.PlainOutput();
  EXPECT_EQ(Resident(1).safe_gold, 0);
  EXPECT_EQ(Resident(2).safe_gold, 0);
  EXPECT_EQ(Host(1).gold, 1400);
}

}  // namespace
}  // namespace welk
