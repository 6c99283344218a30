// The statistics shop charges its fees from the gold on disk, only when they
// are covered and accepted, and its sheet and reports show the tables' values
// in their own texts, leaving out what is not there.
#include "town/statistics_shop.h"

#include <gtest/gtest.h>

#include "store/record_io.h"
#include "town/dark_area.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/screen_text.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

// Runs the shop's menu, the player sheet and the two reports on prepared players, and compares the
// text shown and the gold left. The data lives in three places: player.dat, game->host for the
// caller Bob, and the tables that ShopGame loads. Payments are settled against the file and
// carried into game->host, which Bob's own sheet follows, while other players' sheets and both
// reports come from the tables. Player files must therefore be written before ShopGame is called,
// and table rows changed only after it.
class StatisticsShopTest : public TownTest {
 protected:
  // Bob's game with the tables of the start-up.
  std::unique_ptr<Game> ShopGame(MemEnv& env) const {
    auto game = LoadedGame(env);
    LoadTablesQuietly(*game);
    return game;
  }

  // Changes the file only, so a Game already loaded keeps its old amount. That lets a test alter
  // the gold in the middle of a visit.
  void SetBobsGold(int32_t gold) const {
    UpdateRecord<HostPlayer>(env_for_files_, Lord("player.dat"), 1, true,
                             [&](HostPlayer& bob) { bob.gold = gold; });
  }

  // A separate environment for the fixture's own writes, so they leave the output and key count of
  // the environment under test alone. It is mutable because the const SetBobsGold hands it on.
  mutable MemEnv env_for_files_;
};

TEST_F(StatisticsShopTest, TheSheetShowsEveryLineOfAPlayerWithAllOfThem) {
  // The 5 is her level. Player numbers follow the order given to WritePlayers, counted from 0, so
  // Carol is player 2 below.
  HostPlayer carol = TestPlayer("Carol", 5);
  carol.experience = 1234;
  carol.forest_fights = 7;
  carol.gold = 88;
  carol.charm = 9;
  carol.hit_points = 40;
  carol.player_fights = 3;
  carol.strength = 11;
  carol.defense = 12;
  // Player 0 is Alice. Only Carol's side of the marriage is set here and the sheet still names the
  // spouse, whereas the reports count a couple only when both sides agree.
  carol.married_to = 0;
  carol.kids = 3;
  carol.death_knight_skill = 4;
  carol.mystical_uses = 2;        // no skill but use points: NONE
  carol.thieving_skill = 200;     // a byte above 127 is still a count of points
  carol.player_class = 2;
  WritePlayers({TestPlayer("Alice"), TestPlayer("Bob"), carol});
  MemEnv env("x");
  auto game = ShopGame(env);

  ShowPlayerStats(*game, 2);

  // A backquote and the character after it are a colour code, so 01234 behind one means colour 0
  // and the value 1234, and 0200 means colour 0 and 200 points. The skills line with NONE beside 2
  // use points shows that the two numbers are printed independently.
  EXPECT_EQ(env.output,
            Rendered({std::string(kClearScreen), "", "", "  `%Carol`2's stats...",
                      Repeated("`2-`0=", 37) + "`2-",
                      "  `2Experience   : `01234",
                      "  `2Level        : `05",
                      "  `2Forest Fights: `07",
                      "  `2Gold in Hand : `088",
                      "  `2Weapon       : `0Short Sword",
                      "  `2Armour       : `0Leather Vest",
                      "  `2Charm        : `09",
                      "`2Hit Points         :(`040 `2of `050`2)",
                      "`2Player Fights Left : `03",
                      "`2Gold In Bank       : `02000",
                      "`2Attack Strength    : `011",
                      "`2Defensive Strength : `012",
                      "`2Gems               : `05",
                      "",
                      "  `%Carol `2is married to `%Alice`2.",
                      "",
                      "  `%Carol `2has `03 `2children.",
                      "",
                      "  `2Death Knight Skills: `04         `2Uses Today:(`00`2)",
                      "  `2The Mystical Skills: `0NONE         `2Use Points:(`02`2)",
                      "  `2The Theiving Skills: `0200         `2Uses Today:(`00`2)",
                      "",
                      "  `%Carol `0is currently interested in `%The Mystical `0skills.",
                      "",
                      std::string(kPauseLine)}));
  // The right column is placed beside the left one on the sysop's screen.
  EXPECT_EQ(env.local_output, "{XY 36,6}{XY 36,7}{XY 36,8}{XY 36,9}{XY 36,10}{XY 36,11}");
}

TEST_F(StatisticsShopTest, APlainPlayersSheetHasNoMarriageKidsOrSkillLines) {
  struct Case {
    uint8_t player_class;
    int16_t married_to;
    const char* class_name;
  };
  // Classes 0 and 9 lie outside the three named ones and share one fallback text. Spouse -1 is
  // unmarried, and 300 and 7 have no row in a file of three players, so none of these cases may
  // print a marriage line.
  const Case cases[] = {
      {1, -1, "Death Knight"},
      {3, -1, "The Theiving"},
      {0, -1, "no particular"},
      {9, 300, "no particular"},  // an edited spouse number names nobody
      {2, 7, "The Mystical"},     // past player.dat's end: LORD was reset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_name);
    HostPlayer bob = TestPlayer("Bob");
    bob.player_class = c.player_class;
    bob.married_to = c.married_to;
    WritePlayers({TestPlayer("Alice"), bob, TestPlayer("Carol")});
    MemEnv env("x");
    auto game = ShopGame(env);
    ShowPlayerStats(*game, 1);
    // One search string runs from the Gems line to the class line, so anything printed between
    // them breaks the match. That gap is where Carol's full sheet has its marriage, kids and skill
    // lines.
    EXPECT_NE(env.PlainOutput().find("\nGems               : 5\r\n\r\n\r\n  Bob is currently interested in " +
                                     std::string(c.class_name) + " skills.\r\n\r\n<MORE>"),
              std::string::npos)
        << env.PlainOutput();
  }
}

TEST_F(StatisticsShopTest, TheOwnSheetIsFreeAndFollowsTheFeesPaid) {
  // L and Y buy the report and two dots pass its pauses. The next Y is the menu's choice for Bob's
  // own sheet, again with two pauses, and R leaves after one more.
  MemEnv env(std::string("LY..") + "Y.." + "R.");
  auto game = ShopGame(env);  // Bob has exactly 1000 gold: the report's fee

  StatisticsShop(*game);

  EXPECT_EQ(Host(1).gold, 0);  // the fee is on disk at once
  const std::string out = env.PlainOutput();
  EXPECT_NE(out.find("Ok, here ya go!\" The man hands you a piece of parchment upon which is\r\n"
                     "written the statistics for LORD Welkmore.\r\n<MORE>"),
            std::string::npos);
  EXPECT_NE(out.find("Silly that you don't know your own stats.  Ah well.\" The man\r\n"
                     "hands you a slip of paper with your stats quickly scribbled out on it."),
            std::string::npos);
  // The tables were loaded while Bob still had 1000, so a 0 here shows that his own sheet follows
  // the payment and not the start-up amount.
  EXPECT_NE(out.find("  Gold in Hand : 0\r\n"), std::string::npos);
  EXPECT_NE(out.find("R\r\n\r\n\"Been a pleasure servin' ya!  Please stop by again!\"\r\n"
                     "You proceed to walk out of his store\r\n<MORE>"),
            std::string::npos);
}

TEST_F(StatisticsShopTest, TheOwnSheetShowsTheGoldLeftAfterAPaymentElsewhere) {
  HostPlayer bob = TestPlayer("Bob"), carol = TestPlayer("Carol");
  bob.gold = 5000000;
  carol.kids = 1;
  WritePlayers({TestPlayer("Alice"), bob, carol});
  // A kidnapping for 4,000,000 in the dark area, then the shop's Y.
  MemEnv env("GY " "Y  R ");
  auto game = ShopGame(env);
  // Both calls share one Game, so what is paid here must reach the shop's sheet: 5,000,000 less
  // 4,000,000 leaves 1,000,000.
  DarkArea(*game);
  StatisticsShop(*game);
  EXPECT_TRUE(env.keys.empty());
  const std::string out = env.PlainOutput();
  EXPECT_NE(out.find("  Bob's stats...\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Gold in Hand : 1000000\r\n"), std::string::npos) << out;
  EXPECT_EQ(Host(1).gold, 1000000);
  // Another player's row is the start-up table's.
  MemEnv other("x");
  auto shop = ShopGame(other);
  // Gives Bob's loaded record an amount unlike any in the table. If the sheet used it for every
  // player, Carol would show 1 and not her own 1000.
  shop->host.gold = 1;
  ShowPlayerStats(*shop, 2);
  EXPECT_NE(other.PlainOutput().find("  Gold in Hand : 1000\r\n"), std::string::npos);
}

TEST_F(StatisticsShopTest, AnUnlistedKeyLeavesWithoutTheFarewell) {
  // A single key is scripted, so leaving this way must not stop at a pause or go round the menu
  // again.
  MemEnv env("q");
  auto game = ShopGame(env);
  StatisticsShop(*game);
  EXPECT_TRUE(env.keys.empty());
  // The bracketed R is not put in place of the unlisted key: q is echoed as itself, and R's
  // farewell does not follow.
  EXPECT_NE(env.PlainOutput().find("What is your Wish? [R]: Q\r\n\r\n"), std::string::npos);
  EXPECT_EQ(env.PlainOutput().find("Been a pleasure"), std::string::npos);
}

TEST_F(StatisticsShopTest, AnotherPlayersSheetCostsElevenThousandAcceptedAndCovered) {
  constexpr char kThanks[] = "\"Ok, thanks for the service!  Here you go!\" The man hands you a\r\n"
                             "slip of paper with the person's stats upon it.\r\n<MORE>";
  constexpr char kDeclined[] = "\"That's ok, I understand, perhaps later.\"\r\n<MORE>";
  constexpr char kTooPoor[] = "\"Unfortunately, you don't have that much money.  Perhaps later.\"\r\n<MORE>";
  struct Case {
    const char* name;
    int32_t gold;          // Bob's gold at the start of the visit
    int32_t gold_on_disk;  // what another node left him before he answers
    char answer;
    const char* shown;
    int32_t gold_after;
  };
  // The fee is 1000 plus 10,000, so 11000 leaves 0, 12000 leaves 1000 and 10999 is one short. In
  // the fourth case the game is loaded with 11000 while the file drops to 5000, so checking the
  // loaded amount would accept a payment that is not covered.
  const Case cases[] = {
      {"exactly the fee", 11000, 11000, 'Y', kThanks, 0},
      {"lower-case yes", 12000, 12000, 'y', kThanks, 1000},
      {"one gold short", 10999, 10999, 'Y', kTooPoor, 10999},
      {"a trial took the gold meanwhile", 11000, 5000, 'Y', kTooPoor, 5000},
      {"no", 11000, 11000, 'N', kDeclined, 11000},
      {"Enter is no", 11000, 11000, '\r', kDeclined, 11000},
      {"any other key is no", 11000, 11000, 'k', kDeclined, 11000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBobsGold(c.gold);
    // S, the letters Car, Enter and y are reads 0 to 5, which makes the answer to the fee read 6.
    // Part of the name is enough to find Carol.
    MemEnv env(std::string("SCar\ry") + c.answer + "...");
    auto game = ShopGame(env);
    // Called ahead of the key reads with their running number. If keys are added or removed before
    // the answer, the 6 below must move with them, or the gold changes at another point of the
    // visit.
    env.before_key = [&](int read) {
      if (read == 6) SetBobsGold(c.gold_on_disk);  // just before the answer
    };

    StatisticsShop(*game);

    const std::string out = env.PlainOutput();
    // This charge defaults to no: Enter and k are echoed as N. The report fee in a later test
    // defaults to yes, so the two prompts cannot share one rule for other keys.
    EXPECT_NE(out.find("\"This service will cost you 1000 gold plus an additional 10,000 gold\r\n"
                       "'special services' charge.  Will you pay?\" [N]: " +
                       std::string(1, c.answer == 'Y' || c.answer == 'y' ? 'Y' : 'N') + "\r\n\r\n" +
                       c.shown),
              std::string::npos)
        << out;
    // This compares pointers, not text. It works because the paying cases take their shown member
    // from the same kThanks array.
    EXPECT_EQ(out.find("Carol's stats...") != std::string::npos, c.shown == kThanks);
    EXPECT_EQ(Host(1).gold, c.gold_after);
    // A refusal must bring the loaded amount into line with the file too. In the 5000 case both
    // end at 5000, because a stale 11000 kept in memory could later be written back over the other
    // node's change.
    EXPECT_EQ(game->host.gold, c.gold_after);
  }
}

TEST_F(StatisticsShopTest, NobodyFoundForANameCostsNothing) {
  // The first dot passes the pause after the message, and the second is an unlisted key that
  // leaves the shop.
  MemEnv env("SZed\r..");
  auto game = ShopGame(env);
  StatisticsShop(*game);
  const std::string out = env.PlainOutput();
  EXPECT_NE(out.find("Enter Player's Name: Zed\r\n\r\n\"There's nobody around with a name beginning like "
                     "that. Try again when\r\nyou remember more of the name.\"\r\n<MORE>"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("This service will cost"), std::string::npos);
  EXPECT_EQ(Host(1).gold, 1000);
}

TEST_F(StatisticsShopTest, AReportCostsAThousandUnlessDeclinedOrNotCovered) {
  struct Case {
    char report;
    int32_t gold;
    char answer;
    bool paid;
    bool refused;  // not enough gold
  };
  // Yes is the default here, so Enter and q pay just as Y does, and only the n and N rows decline.
  // Exactly 1000 is enough and leaves 0, 1500 leaves 500, and 999 is refused even after a yes.
  const Case cases[] = {
      {'L', 1000, 'Y', true, false},  {'L', 1000, '\r', true, false}, {'V', 1000, 'q', true, false},
      {'V', 1500, 'y', true, false},  {'L', 1000, 'n', false, false}, {'V', 1000, 'N', false, false},
      {'V', 999, 'Y', false, true},   {'L', 999, '\r', false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.report) + " " + std::to_string(c.gold) + " " + c.answer);
    SetBobsGold(c.gold);
    // After a payment two dots pass the pauses that follow the handover and the report, and the
    // third leaves the menu as an unlisted key.
    MemEnv env(std::string(1, c.report) + c.answer + "...");
    auto game = ShopGame(env);

    StatisticsShop(*game);

    const std::string out = env.PlainOutput();
    EXPECT_NE(out.find("\"There is a small 1000 gold retrieval fee for the stats for our suburb.\r\n"
                       "Will you pay?\" [Y]: " +
                       std::string(1, c.answer == 'n' || c.answer == 'N' ? 'N' : 'Y') + "\r\n\r\n"),
              std::string::npos)
        << out;
    // Declining and lacking the gold have texts of their own. The checks below compare found with
    // expected, so they also fail when a text turns up in a case where it does not belong.
    const bool declined = !c.paid && !c.refused;
    EXPECT_EQ(out.find("\"All righty, I understand.  Perhaps later.\"\r\n<MORE>") != std::string::npos,
              declined);
    EXPECT_EQ(out.find("\"I'm sorry, but you don't have that much gold.  Try back later.\"\r\n<MORE>") !=
                  std::string::npos,
              c.refused);
    const char* title = c.report == 'L' ? "  LORD Welkmore Statistics" : "  The Village of LORD Statistics";
    EXPECT_EQ(out.find(title) != std::string::npos, c.paid);
    EXPECT_EQ(out.find(c.report == 'L' ? "written the statistics for LORD Welkmore.\r\n<MORE>"
                                       : "written the statistics for the Village of LORD\r\n<MORE>") !=
                  std::string::npos,
              c.paid);
    EXPECT_EQ(Host(1).gold, c.gold - (c.paid ? 1000 : 0));
  }
}

TEST_F(StatisticsShopTest, TheWelkmoreReportCountsHousesSumsAndAdditions) {
  MemEnv env("x");
  auto game = ShopGame(env);
  ResidentTable& t = game->resident_table;
  // The rows are changed in memory after loading, because the report works from the resident
  // table. Row 149 makes sure the count reaches far beyond the first few players.
  t[0].owns_house = t[3].owns_house = t[149].owns_house = 1;
  t[0].safe_gold = 500;
  t[3].safe_gold = -70;  // an edited record's negative balances count as nothing
  t[149].safe_gold = 25;
  t[0].safe_gems = 4;
  t[3].safe_gems = -9;
  t[149].safe_gems = 6;
  t[0].bank_gold = 1000;
  t[3].bank_gold = -1;
  t[5].bank_gold = 300;  // the bank keeps a balance without a house too
  t[0].has_garage = t[3].has_garage = 1;
  t[149].has_surveillance = 1;
  t[0].has_pool = t[3].has_pool = t[149].has_pool = 1;
  t[3].has_garden = 1;
  t[149].has_security = 1;

  ShowWelkmoreStats(*game);

  // Safe gold is 500 + 25 = 525, with the -70 left out and not subtracted, and gems are 4 + 6 =
  // 10. Bank gold is 1000 + 300 = 1300, where row 5 counts although it has no house. Garages come
  // from rows 0 and 3, pools from all three houses.
  EXPECT_EQ(env.output, Rendered({std::string(kClearScreen), "", "", "  `$LORD Welkmore Statistics",
                                  Repeated("`2-`0=", 15) + "`2-", "",
                                  "  `2There are currently `$3 `2houses in Welkmore.",
                                  "  `$525 `2total gold is stored in houses.",
                                  "  `$10 `2total gems are stored in houses.",
                                  "  `$1300 `2total gold is stored in the bank.", "",
                                  "  `@2 `2houses have Garages.",
                                  "  `@1 `2houses have Surveillance Rooms.",
                                  "  `@0 `2houses have Kids rooms.",
                                  "  `@3 `2houses have Pools/Saunas.",
                                  "  `@0 `2houses have Game rooms.",
                                  "  `@0 `2houses have Training rooms.",
                                  "  `@1 `2houses have Gardens.",
                                  "  `@1 `2houses have Security systems.", "",
                                  std::string(kPauseLine)}));
}

TEST_F(StatisticsShopTest, TheWelkmoreReportCountsACouplesSharedHouseAndSafeOnce) {
  struct Case {
    const char* name;
    int16_t alice_married_to;
    int16_t carol_married_to;
    const char* carols_house_name;
    int houses;
    int32_t safe_gold;
    int safe_gems;
    int garages;
  };
  // Two rows count as one house when the players are married to each other and the house matches.
  // Then its 400 gold, 12 gems and garage count once. If the marriage is one-sided or the names
  // differ, both rows count, giving 800, 24 and 2. Spouse 140 has no row in the player file, so it
  // can confirm no marriage.
  const Case cases[] = {
      {"a couple sharing one house", 2, 0, "Hall", 1, 400, 12, 1},
      {"married one way only", 2, -1, "Hall", 2, 800, 24, 2},
      {"a couple with a house each", 2, 0, "Cottage", 2, 800, 24, 2},
      {"a spouse past player.dat's end", 140, 0, "Hall", 2, 800, 24, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostPlayer alice = TestPlayer("Alice"), carol = TestPlayer("Carol");
    alice.married_to = c.alice_married_to;
    carol.married_to = c.carol_married_to;
    WritePlayers({alice, TestPlayer("Bob"), carol});
    MemEnv env("x");
    auto game = ShopGame(env);
    ResidentTable& t = game->resident_table;
    for (int n : {0, 2}) {
      t[n].owns_house = 1;
      // The type is the same in both rows, so in the third case the name alone tells the houses
      // apart.
      t[n].house_type = 4;
      t[n].house_name = n == 0 ? "Hall" : c.carols_house_name;
      t[n].safe_gold = 400;
      t[n].safe_gems = 12;
      t[n].has_garage = 1;
    }
    t[0].bank_gold = 100;  // each spouse keeps an account of their own
    t[2].bank_gold = 50;
    ShowWelkmoreStats(*game);
    const std::string out = env.PlainOutput();
    // The bank line is 100 + 50 = 150 in all four cases, since sharing a house does not merge the
    // accounts.
    EXPECT_NE(out.find("There are currently " + std::to_string(c.houses) + " houses in Welkmore.\r\n"
                       "  " + std::to_string(c.safe_gold) + " total gold is stored in houses.\r\n"
                       "  " + std::to_string(c.safe_gems) + " total gems are stored in houses.\r\n"
                       "  150 total gold is stored in the bank.\r\n\r\n"
                       "  " + std::to_string(c.garages) + " houses have Garages.\r\n"),
              std::string::npos)
        << out;
  }
}

TEST_F(StatisticsShopTest, GoldBeyondWhatAFieldHoldsIsTonsAndTons) {
  struct Case {
    int32_t first;
    int32_t second;
    const char* houses_line;
    const char* bank_line;
  };
  // A signed 32-bit field holds at most 2147483647. The sum 2147483646 + 1 lands exactly on that
  // and is printed as a number, while 2147483647 + 1 goes past it and gets the words. The total
  // must therefore be formed in a wider type, or checked before adding, as a 32-bit sum would
  // already have overflowed.
  const Case cases[] = {
      {2000000000, 2000000000, "  TONS AND TONS of gold is stored in houses.",
       "  TONS AND TONS of gold is stored in the bank."},
      {2147483646, 1, "  2147483647 total gold is stored in houses.",
       "  2147483647 total gold is stored in the bank."},
      {2147483647, 1, "  TONS AND TONS of gold is stored in houses.",
       "  TONS AND TONS of gold is stored in the bank."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.houses_line);
    MemEnv env("x");
    auto game = ShopGame(env);
    // The same pair of amounts goes into the safes and the bank, so both lines reach the limit in
    // the same case.
    game->resident_table[1].safe_gold = game->resident_table[1].bank_gold = c.first;
    game->resident_table[2].safe_gold = game->resident_table[2].bank_gold = c.second;
    ShowWelkmoreStats(*game);
    EXPECT_NE(env.PlainOutput().find(std::string(c.houses_line) + "\r\n"), std::string::npos);
    EXPECT_NE(env.PlainOutput().find(std::string(c.bank_line) + "\r\n"), std::string::npos);
  }

  MemEnv env("x");
  auto game = ShopGame(env);
  // Two rows of 2,000,000,000 pass the limit by themselves, whatever the other players have in the
  // bank.
  game->host_table[0].bank = game->host_table[2].bank = 2000000000;
  ShowVillageStats(*game);
  EXPECT_NE(env.PlainOutput().find("  TONS AND TONS of gold is stored in Ye Olde Bank.\r\n<MORE>"),
            std::string::npos);
}

TEST_F(StatisticsShopTest, TheVillageReportSkipsDeletedAccountsAndUnloadedRows) {
  HostPlayer alice = TestPlayer("Alice"), bob = TestPlayer("Bob"), carol = TestPlayer("Carol");
  HostPlayer gone = TestPlayer("Deleted Account"), dan = TestPlayer("Dan");
  alice.sex = kHostYes;
  alice.player_class = 1;
  alice.married_to = 1;
  alice.kids = 2;
  alice.at_inn = kHostYes;
  bob.player_class = 2;
  bob.married_to = 0;
  bob.kids = 1;  // a single child adds nothing to the kids' count
  bob.dead = kHostYes;
  carol.player_class = 3;
  carol.kids = 3;
  carol.bank = -500;  // only positive balances add up
  // Everything the deleted account has must count nowhere.
  gone.sex = kHostYes;
  gone.player_class = 1;
  gone.married_to = 2;
  gone.kids = 5;
  gone.at_inn = gone.dead = kHostYes;
  gone.bank = 1000000;
  dan.player_class = 3;
  // The order sets the numbers: Alice 0, Bob 1, Carol 2, the deleted account 3 and Dan 4. Alice
  // and Bob therefore name each other as spouses.
  WritePlayers({alice, bob, carol, gone, dan});
  MemEnv env("x");
  auto game = ShopGame(env);

  ShowVillageStats(*game);

  // Five rows less the deleted account give 4 players. Carol and Dan are the 2 in the third class,
  // and the kids are Alice's 2 plus Carol's 3, without Bob's one. The bank holds 2000 each for
  // Alice, Bob and Dan, which is 6000; taking Carol's -500 off would give 5500, and the deleted
  // account would add a million.
  EXPECT_EQ(env.output, Rendered({std::string(kClearScreen), "", "", "  `$The Village of LORD Statistics",
                                  Repeated("`2-`0=", 15) + "`2-", "",
                                  "  `2Total Active Players: `04",
                                  "  `#1 `2are female, the rest male (assumably).",
                                  "  `#1 `2are currently Death Knights.",
                                  "  `#1 `2are currently Mages.",
                                  "  `#2 `2are currently Theives.",
                                  "  `@2 `2are currently married.",
                                  "  `@5 `2kids are running about the town.", "",
                                  "  `$1 `2are currently sleeping in the inn.",
                                  "  `$1 `2are currently `4DEAD`2.",
                                  "  `$6000 `2gold is stored in Ye Olde Bank.",
                                  std::string(kPauseLine)}));
}

TEST_F(StatisticsShopTest, TheVillageReportCountsOnlyPlayersThereAndRealCouples) {
  // The demo village's shape: a couple, a deleted account, an empty slot
  // (all zero, so married to player 0 by its bytes), a one-sided marriage,
  // a marriage to a row past the file's end.
  HostPlayer alice = TestPlayer("Alice"), bob = TestPlayer("Bob"), carol = TestPlayer("Carol");
  HostPlayer gone = TestPlayer("Deleted Account"), dan = TestPlayer("Dan"), eve = TestPlayer("Eve");
  HostPlayer empty;
  empty.sex = kHostYes;  // an empty slot's leftover bytes count nowhere
  empty.player_class = 2;
  alice.married_to = 1;
  bob.married_to = 0;
  carol.married_to = 0;  // Alice is Bob's
  dan.married_to = 3;    // the deleted account
  eve.married_to = 40;   // past the end
  // With the real players all in class 1, a single Mage in the report could come only from the
  // empty slot's class 2.
  alice.player_class = bob.player_class = carol.player_class = dan.player_class = eve.player_class = 1;
  // Dan and Eve stand at 5 and 6, behind the deleted account and the empty slot, so the count has
  // to step over such rows and not stop at the first one.
  WritePlayers({alice, bob, carol, gone, empty, dan, eve});
  MemEnv env("x");
  auto game = ShopGame(env);

  ShowVillageStats(*game);

  const std::string out = env.PlainOutput();
  // Seven rows less the deleted account and the empty slot leave 5 players. Alice and Bob name
  // each other, which makes 2 married. Carol and the empty slot both point at Alice, but she
  // points at Bob, and the spouses of Dan and Eve are not there to count.
  EXPECT_NE(out.find("  Total Active Players: 5\r\n"
                     "  0 are female, the rest male (assumably).\r\n"
                     "  5 are currently Death Knights.\r\n"
                     "  0 are currently Mages.\r\n"
                     "  0 are currently Theives.\r\n"
                     "  2 are currently married.\r\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace welk
