// The real estate office: the sale pays on the disk's balances and empties
// the shared safe's second copy, the re-model charges the difference and
// tells a sharing spouse, the price list shows any type; refusals change
// nothing.
#include "town/real_estate_office.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "store/mail.h"
#include "store/record_io.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/place_visit.h"
#include "tests/fixtures/screen_text.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

// The office up to its first question. Several refusals come back to it, so tests append it to the
// refusal's text to prove the return.
const std::string kOffice = std::string("\r\n\r\n  Buying a New House\r\n") + PlainRule() +
    "Would you like to [B]uy a House or [S]ell yours?: ";
// What a key other than B or S gives at that question. The scripts use x for it to get out of the
// office after a refusal.
const std::string kNotYet = "You decide not to change your house status just yet.\r\n" + std::string(kPause);
constexpr char kSaleQuestion[] = "Do you really want to sell? [Y]: ";

class RealEstateOfficeTest : public HouseDealTest {
 protected:
  // Bob owns a finished house of type `type` with these balances.
  ResidentRecord OwnHouse(int16_t type, int32_t safe_gold = 0, int16_t safe_gems = 0, int32_t bank_gold = 0) {
    ResidentRecord home = FreshResident();
    home.owns_house = 1;
    home.house_type = type;
    home.house_name = "Old Place";
    home.safe_gold = safe_gold;
    home.safe_gems = safe_gems;
    home.bank_gold = bank_gold;
    // The additions are set so that both deals can be judged by them: a sale must clear them, a
    // re-model must keep them.
    home.has_garage = home.has_pool = home.spare_addition = home.horse_in_garage = 1;
    WriteResident(1, home);
    return home;
  }

  std::string Mail(int n) const { return ReadText(Lord("MAIL" + std::to_string(n) + ".DAT")); }
};

TEST_F(RealEstateOfficeTest, TheSalePaysHalfTheCostAndWhatIsStoredOrRefuses) {
  struct Case {
    const char* name;
    int32_t cost;
    int32_t safe_gold;
    int16_t safe_gems;
    int32_t bank_gold;
    int32_t gold;
    int16_t gems;
    int32_t stolen;      // taken from the safe on disk by another node before the answer
    std::string keys;
    bool sold;
    int32_t gold_after;
    int16_t gems_after;
    std::string shown;
  };
  const std::string refused =
      "\"Hrm... we just don't have that kind of money.  You better withdraw some of\r\n"
      "the gold in your house or the bank first and move it elsewhere.\"\r\n" + std::string(kPause) + kOffice +
      "X\r\n" + kNotYet;
  // Half of 101 rounds up to 51, and 51 + 25 + 10 = 86. With 20 gone from the safe it is 51 + 5 +
  // 10 = 66. 32000 + 1000 gems pass the 16-bit limit of 32767, so the purse stays at 32000 while
  // the sale goes on. 2147483000 + 1000 gold passes 2147483647, and there the sale is refused. A
  // sale worth nothing gets the same refusal.
  const Case cases[] = {
      {"cost 101, 25 in the safe, 10 in the bank, Enter sells", 101, 25, 3, 10, 1000, 5, 0, "s\r ", true, 1086, 8,
       "Y\r\nSelling your house for 86 gold and 3 gems.\r\n" + std::string(kPause)},
      {"the safe's gold as the disk holds it", 101, 25, 3, 10, 1000, 5, 20, "s\r ", true, 1066, 8,
       "Y\r\nSelling your house for 66 gold and 3 gems.\r\n"},
      {"cost 0 and nothing stored", 0, 0, 0, 0, 1000, 5, 0, "s\r x ", false, 1000, 5, "Y\r\n" + refused},
      {"gems beyond the field are lost, the safe empties", 1000, 0, 1000, 0, 1000, 32000, 0, "sy ", true, 1500,
       32000, "Y\r\nSelling your house for 500 gold and 1000 gems.\r\n"},
      {"gold beyond the field", 2000, 0, 0, 0, 2147483000, 5, 0, "s\r x ", false, 2147483000, 5, "Y\r\n" + refused},
      {"N keeps the house", 101, 25, 3, 10, 1000, 5, 0, "sn ", false, 1000, 5,
       "N\r\n\"Wise decision!  Come back later if you want to buy or sell your house!\"\r\n"
       "You step out of the real estate office and proceed to main street.\r\n" + std::string(kPause)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostPlayer bob = TestPlayer("Bob");
    bob.gold = c.gold;
    // Both balances are set in the record on disk before the game is loaded, since the sale adds
    // to what the disk holds.
    bob.gems = c.gems;
    WritePlayers({TestPlayer("Alice"), bob, TestPlayer("Carol")});
    const ResidentRecord before = OwnHouse(4, c.safe_gold, c.safe_gems, c.bank_gold);
    MemEnv env(c.keys);
    auto game = DealingGame(env);
    game->house_table[4].cost = c.cost;
    // The statistics keep showing the start of the visit.
    game->host_table[1] = Host(1);
    game->resident_table[1] = before;
    env.before_key = [&](int read) {
      // One key read means s is in and the answer is still to come, so the safe shrinks after the
      // game was loaded and before the sale is worked out.
      if (read == 1 && c.stolen != 0) {
        UpdateRecord<ResidentRecord>(env, Module("wplayer.dat"), 1, true,
                                     [&](ResidentRecord& r) { r.safe_gold -= c.stolen; });
      }
    };
    // Unlike the Model's purchase, a sale returns to the caller and does not end the program; the
    // same holds for the refusals.
    EXPECT_FALSE(EndsProgram([&] { RealEstateOffice(*game); }));
    EXPECT_EQ(env.keys, "");
    const std::string plain = env.PlainOutput();
    // Position 0: the office screen is the first thing printed.
    EXPECT_EQ(plain.find(kOffice + "S\r\n"), 0u) << plain;
    EXPECT_NE(plain.find(kSaleQuestion + c.shown), std::string::npos) << plain;

    // Written at once, not at the exit.
    EXPECT_EQ(Host(1).gold, c.gold_after);
    EXPECT_EQ(Host(1).gems, c.gems_after);
    EXPECT_EQ(game->host.gold, c.gold_after);
    EXPECT_EQ(game->host_table[1].gold, c.gold);
    EXPECT_EQ(Encode(game->resident_table[1]), Encode(before));
    const ResidentRecord r = Resident(1);
    if (!c.sold) {
      // The whole record is compared, so a refusal may not empty the safe or the account even in
      // part.
      EXPECT_EQ(Encode(r), Encode(before));
      continue;
    }
    EXPECT_EQ(r.owns_house, 0);
    EXPECT_EQ(r.house_type, kNoHouse);
    // A sold house leaves the record with this placeholder name and kNoHouse, not with an empty
    // name.
    EXPECT_EQ(r.house_name, "`7UNUSED");
    EXPECT_EQ(r.safe_gold + r.safe_gems + r.bank_gold, 0);
    EXPECT_EQ(r.has_garage + r.has_pool + r.spare_addition + r.horse_in_garage, 0);
    // Memory and disk must agree after the sale, or a later write of the old copy would give Bob
    // his house back.
    EXPECT_EQ(Encode(game->resident), Encode(r));
  }
}

TEST_F(RealEstateOfficeTest, TheSaleAndThePriceListShowTheirTextsInTheirColours) {
  // The same amounts as the first case of the sale test, so the 86 gold and 3 gems in the text are
  // already accounted for.
  OwnHouse(4, 25, 3, 10);
  const std::string rule = Repeated("`2-`0=", 15) + "`2-";
  {
    MemEnv env("s\r ");
    auto game = DealingGame(env);
    game->house_table[4].cost = 101;
    EXPECT_FALSE(EndsProgram([&] { RealEstateOffice(*game); }));
    // "`086" is colour `0 followed by 86, and "`03" is the same colour followed by 3.
    EXPECT_EQ(env.output,
              Rendered({std::string(kClearScreen), "", "", "  `$Buying a New House", rule,
                        "`2Would you like to [`0B`2]uy a House or [`0S`2]ell yours?:`% S",
                        "  `2You have decided that you wish to get rid of this house.  So deciding, you ",
                        "  find yourself here.", "", "",
                        "`%\"`0Welcome back, my friend!  Oh, so you've decided to sell your house, eh?",
                        "Well that's ok.  We can buy it back for half cost of the house.  We'll",
                        "also throw in everything you've got stored there too!  The bank will also",
                        "have to refund your holdings because they only hold home owner's money.`%\"",
                        "`2Do you really want to sell? [`5Y`2]:`% Y",
                        "`2Selling your house for `086 `2gold and `03 `2gems.", std::string(kPauseLine)}));
  }
  // The list's pause, 1 and Enter, the pause after the details, the pause of the list shown again,
  // N and Enter, and the last pause.
  MemEnv env(" 1\r  N\r ");
  auto game = DealingGame(env);
  // Only type 1 stays on sale, which keeps the list to one row. The pause still follows it, though
  // no type above 10 is listed.
  for (auto& house : game->house_table) house.available = 0;
  HouseType& house = game->house_table[1];
  house.available = 1;
  house.max_safe_gold = 5000;
  house.max_safe_gems = 50;
  house.allows_pool = 1;
  HousePriceList(*game);
  EXPECT_EQ(env.keys, "");
  // The part printed on each round of the price list. It comes twice: before the details of type
  // 1, and before the N that ends the loop.
  const std::vector<std::string> list = {
      std::string(kClearScreen), "",
      "`%\"`0Ahh... you wish to see what we have to offer!  Very well, take a look.`%\"", "",
      "  `2(`01`2) House 1", std::string(kPauseLine), ""};
  std::vector<std::string> lines = list;
  // Colour codes run into the numbers here: "`95000" is colour `9 and 5000, "`!50" is colour `!
  // and 50, "`#2000" is colour `# and the price 2000. Of the additions only the pool was switched
  // on, so one YES stands among seven NOs.
  for (const std::string& line : std::vector<std::string>{
           "`2Your choice, `0Bob`2? [`5N`2]evermind:`% 1", std::string(kClearScreen), "", "",
           "                          `$House 1", "                  " + rule, "",
           "            `2Price for a `$House 1 `2is `#2000 `2Gold",
           "            `2Maximum Gold Storage is `95000 `2Coins",
           "            `2Maximum Gem Storage is `!50 `2Gems", "",
           "            `2Available to NonMarried Players? `0`0YES", "",
           "                    `2These Additions Available?",
           "            `2Garage            ? `0`0NO", "            `2Surveillance Room ? `0`0NO",
           "            `2Kidsrooms         ? `0`0NO", "            `2Pool/Sauna        ? `0`0YES",
           "            `2Game Room         ? `0`0NO", "            `2Training Room     ? `0`0NO",
           "            `2Garden            ? `0`0NO", "            `2Security System   ? `0`0NO",
           std::string(kPauseLine)}) {
    lines.push_back(line);
  }
  lines.insert(lines.end(), list.begin(), list.end());
  lines.push_back("`2Your choice, `0Bob`2? [`5N`2]evermind:`% N");
  lines.push_back("`%\"`0That's ok!  Come back when you've made a decision!");
  lines.push_back(std::string(kPauseLine));
  EXPECT_EQ(env.output, Rendered(lines));
}

TEST_F(RealEstateOfficeTest, TheSaleEmptiesTheSpousesCopyOfTheSafeWhileTheSpouseKeepsTheHouse) {
  const ResidentRecord home = OwnHouse(2, 500, 7, 40);
  // Starts as a copy of Bob's house, then differs in the two balances that show how the sale
  // treats her record.
  ResidentRecord carols = home;
  carols.safe_gold = 600;  // a deposit of hers the copies disagree on
  carols.bank_gold = 900;  // her own account
  MarryBobToCarol(carols);
  MemEnv env("s\r ");
  auto game = DealingGame(env);
  EXPECT_FALSE(EndsProgram([&] { RealEstateOffice(*game); }));
  // Type 2 costs 3000, so half is 1500; with Bob's own 500 in the safe and 40 in the bank that
  // makes 2040. Carol's different balances do not enter the sum.
  EXPECT_NE(env.PlainOutput().find("Selling your house for 2040 gold and 7 gems."), std::string::npos);
  EXPECT_EQ(Host(1).gold, 1000 + 1500 + 500 + 40);
  EXPECT_EQ(Resident(1).owns_house, 0);
  const ResidentRecord carol = Resident(2);
  // What Bob took out is subtracted from her copy, not written over it: 600 - 500 leaves her
  // further 100 in place, and 7 - 7 gems leave none.
  EXPECT_EQ(carol.safe_gold, 100);
  EXPECT_EQ(carol.safe_gems, 0);
  // The bank account is personal, so the sale leaves hers alone even though it pays out Bob's.
  EXPECT_EQ(carol.bank_gold, 900);
  EXPECT_EQ(carol.owns_house, 1);
  EXPECT_EQ(carol.house_type, 2);
  EXPECT_EQ(carol.house_name, "Old Place");
  // Unlike a shared purchase or re-model, the sale sends the spouse no mail.
  EXPECT_FALSE(std::filesystem::exists(Lord("MAIL2.DAT")));
}

TEST_F(RealEstateOfficeTest, TheRemodelChargesTheDifferenceOrDeclines) {
  struct Case {
    const char* name;
    int16_t old_type;
    std::string answer;
    int32_t gold;
    uint8_t for_unmarried;  // of the chosen type
    std::string keys;       // after the answer
    std::string shown;
    int16_t type_after;
    int32_t gold_after;
    uint8_t available = 1;  // of the chosen type
  };
  // Yes, the pause after the confirmation, the new name with Enter, and the pause after the
  // farewell.
  const std::string yes = "y New Place\r ";
  // The charge is the distance between the two prices in either direction: from type 1 to 3 it is
  // 4000 - 2000 = 2000, and from type 5 down to 1 it is 6000 - 2000 = 4000, paid by Bob and not
  // refunded. An empty answer counts as type 0 here, while at the Model it cancels. The refusal
  // for couples' types goes back to the office question, so its script needs x; a cancel leaves
  // the office directly.
  const Case cases[] = {
      {"a dearer type with exactly its cost on hand", 1, "3", 2000, 1, yes,
       "\"Excellent choice!  The cost to upgrade is 2000.\r\nAre you sure you wish to continue?\" [N]: Y\r\n"
       "\"Excellent!  It will take a day to upgrade your house, however.\r\nUntil then have fun!\"\r\n" +
           std::string(kPause) +
           "\"Oh Yes.  Just one more thing, you need to choose a name for your new abode.\r\n"
           "What will that be?\"(30 chars max): New Place\r\n\r\n"
           "\"Very good then.  You can change it later should you decide to.\"\r\n"
           "You thank the man and eagerly await the building of your new home.  You\r\n"
           "head back to the town square.\r\n" + std::string(kPause),
       3, 0},
      {"a cheaper type costs the difference", 5, "1", 5000, 1, yes, "The cost to upgrade is 4000.", 1, 1000},
      {"an empty answer picks type 0, Enter declines", 3, "", 5000, 1, "\r ",
       "The cost to upgrade is 3000.\r\nAre you sure you wish to continue?\" [N]: N\r\n"
       "\"Well, that is your choice.  I hope you change your mind!  Good day!\"\r\n" + std::string(kPause),
       3, 5000},
      {"an empty answer on type 0", 0, "", 5000, 1, " ",
       "\"That's pretty funny!  That *IS* your house!  Come back when you're not joking.\"\r\n" +
           std::string(kPause),
       0, 5000},
      {"one gold short", 1, "3", 1999, 1, "y ",
       "[N]: Y\r\n\"Sorry there, but you don't have that much money! Try again later!\"\r\n" + std::string(kPause),
       1, 1999},
      {"a type for couples, unmarried", 1, "3", 5000, 0, " x ",
       "\"Sorry!  We only sell that model to married couples.  Try again.\"\r\n" + std::string(kPause) + kOffice +
           "X\r\n" + kNotYet,
       1, 5000},
      {"N cancels", 1, "N", 5000, 1, " ",
       "\"That's ok!  Come back when you've made a decision!\r\n" + std::string(kPause), 1, 5000},
      {"a number outside the types cancels", 1, "26", 5000, 1, " ",
       "\"That's ok!  Come back when you've made a decision!\r\n", 1, 5000},
      // A type the sysop does not sell is refused as 26 is.
      {"a type not on sale cancels", 1, "7", 50000, 1, " ",
       "\"That's ok!  Come back when you've made a decision!\r\n" + std::string(kPause), 1, 50000, 0},
      {"the empty answer's type 0 not on sale cancels", 3, "", 50000, 1, " ",
       "\"That's ok!  Come back when you've made a decision!\r\n" + std::string(kPause), 3, 50000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostPlayer bob = TestPlayer("Bob");
    bob.gold = c.gold;
    WritePlayers({TestPlayer("Alice"), bob, TestPlayer("Carol")});
    const ResidentRecord before = OwnHouse(c.old_type, 100, 2, 300);
    MemEnv env("b " + c.answer + "\r" + c.keys);
    auto game = DealingGame(env);
    // Mirrors how the answers are read, so the flags land on the type the case is about. "N" also
    // gives 0, which does no harm because that answer cancels before a type is looked at.
    const int chosen = c.answer.empty() ? 0 : std::atoi(c.answer.c_str());
    // Keeps the answer 26 from indexing past the end of the table.
    if (chosen >= 0 && chosen < kMaxHouseTypes) {
      game->house_table[chosen].for_unmarried = c.for_unmarried;
      game->house_table[chosen].available = c.available;
    }
    EXPECT_FALSE(EndsProgram([&] { RealEstateOffice(*game); }));
    EXPECT_EQ(env.keys, "");
    const std::string plain = env.PlainOutput();
    EXPECT_NE(plain.find("Your choice, Bob? [N]evermind: " + c.answer + "\r\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find(c.shown), std::string::npos) << plain;
    EXPECT_EQ(Host(1).gold, c.gold_after);
    const ResidentRecord r = Resident(1);
    // An unchanged type marks a refused or declined case. The record must then be identical to the
    // one before, including its name and its building flag.
    if (c.type_after == c.old_type) {
      EXPECT_EQ(Encode(r), Encode(before));
      continue;
    }
    EXPECT_EQ(r.house_type, c.type_after);
    // A re-modelled house is in production again, as a new one is.
    EXPECT_EQ(r.building, 1);
    EXPECT_EQ(r.owns_house, 1);
    EXPECT_EQ(r.house_name, "New Place");
    // The safe, the bank and the additions stay.
    EXPECT_EQ(r.safe_gold, 100);
    EXPECT_EQ(r.safe_gems, 2);
    EXPECT_EQ(r.bank_gold, 300);
    EXPECT_EQ(r.has_garage, 1);
    EXPECT_EQ(Encode(game->resident), Encode(r));
  }
}

TEST_F(RealEstateOfficeTest, ARemodelRefusesWhatAnotherNodeChangedMeanwhile) {
  struct Case {
    const char* name;
    bool remodelled;  // the spouse re-modelled the shared house, instead of a trial taking gold
    std::string shown;
  };
  // The farewell is printed before the deal is checked against the disk, so both refusals follow
  // it. Too little gold gets its own message; a house that is being built by now brings the office
  // screen back with its notice.
  const Case cases[] = {
      {"gold taken while the name is typed", false,
       "head back to the town square.\r\n" + std::string(kPause) +
           "\"Sorry there, but you don't have that much money! Try again later!\"\r\n" + std::string(kPause)},
      {"the spouse re-modelled the house", true,
       "head back to the town square.\r\n" + std::string(kPause) + "\r\n\r\n  Buying a New House\r\n" +
           PlainRule() + "You realize that you are already upgrading/building a house."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResidentRecord home = OwnHouse(1);
    MarryBobToCarol(home);
    // Keys: b, pause, "3", Enter, y, pause, then the name (the 7th key on).
    MemEnv env("b 3\ry New\r  ");
    // Gives Bob exactly the price from type 1 to type 3, 4000 - 2000. It is done before the game
    // is loaded, so the first check of his gold passes.
    UpdateRecord<HostPlayer>(env, Lord("player.dat"), 1, true, [](HostPlayer& p) { p.gold = 2000; });
    auto game = DealingGame(env);
    env.before_key = [&](int read) {
      // Six keys read means the confirmation and its pause are over and the name comes next.
      if (read != 6) return;
      if (!c.remodelled) {
        UpdateRecord<HostPlayer>(env, Lord("player.dat"), 1, true, [](HostPlayer& p) { p.gold = 100; });
        return;
      }
      // The spouse's re-model reaches both copies of the shared house; type 5 is neither the old
      // type 1 nor Bob's choice of 3.
      for (int n : {1, 2}) {
        UpdateRecord<ResidentRecord>(env, Module("wplayer.dat"), n, true, [](ResidentRecord& r) {
          r.building = 1;
          r.house_type = 5;
        });
      }
    };
    EXPECT_FALSE(EndsProgram([&] { RealEstateOffice(*game); }));
    EXPECT_EQ(env.keys, "");
    EXPECT_NE(env.PlainOutput().find(c.shown), std::string::npos) << env.PlainOutput();
    // In the second case Bob keeps his 2000: the refused re-model must not charge him on top of
    // the spouse's.
    EXPECT_EQ(Host(1).gold, c.remodelled ? 2000 : 100);
    EXPECT_EQ(Resident(1).house_type, c.remodelled ? 5 : 1);
    // Neither the name just typed nor the chosen type may reach the record when the deal is
    // refused.
    EXPECT_EQ(Resident(1).house_name, "Old Place");
    EXPECT_EQ(Resident(2).house_type, c.remodelled ? 5 : 1);
    EXPECT_FALSE(std::filesystem::exists(Lord("MAIL2.DAT")));
  }
}

TEST_F(RealEstateOfficeTest, ARemodelOfASharedHouseReachesTheSpouse) {
  struct Case {
    const char* name;
    bool married_to_carol;
    bool married_to_lords_character;
    uint8_t for_unmarried;
    bool shared;
  };
  // Sharing needs both a player as spouse and a type for couples. The second case lacks the type,
  // the third the player.
  const Case cases[] = {
      {"a type for couples", true, false, 0, true},
      {"a type for the unmarried", true, false, 1, false},
      {"married to LORD's own character", false, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mail from the first round would otherwise fail the check that the later rounds send none.
    std::filesystem::remove(Lord("MAIL2.DAT"));
    WritePlayers({TestPlayer("Alice"), TestPlayer("Bob"), TestPlayer("Carol")});
    const ResidentRecord home = OwnHouse(1);
    if (c.married_to_carol) {
      MarryBobToCarol(home);
    } else {
      // Carol gets the same house without being married to Bob, so a re-model that wrongly reached
      // her record would change its type and be seen.
      WriteResident(2, home);
    }
    const ResidentRecord carol_before = Resident(2);
    MemEnv env("b 3\ry New Place\r ");
    UpdateRecord<HostPlayer>(env, Lord("player.dat"), 1, true, [](HostPlayer& p) { p.gold = 2000; });
    auto game = DealingGame(env);
    // The marriage is set in the loaded game directly. is_married lets Bob buy a type for couples,
    // and the second flag says there is no spouse's record to update.
    if (c.married_to_lords_character) game->is_married = game->married_to_host_character = true;
    game->house_table[3].for_unmarried = c.for_unmarried;
    EXPECT_FALSE(EndsProgram([&] { RealEstateOffice(*game); }));
    EXPECT_EQ(env.keys, "");
    EXPECT_EQ(Host(1).gold, 0);
    EXPECT_EQ(Resident(1).house_type, 3);
    EXPECT_EQ(Resident(1).house_name, "New Place");
    const ResidentRecord carol = Resident(2);
    if (!c.shared) {
      // For the second case this means that Carol's copy keeps type 1 while Bob's moves to type 3.
      EXPECT_EQ(Encode(carol), Encode(carol_before));
      EXPECT_FALSE(std::filesystem::exists(Lord("MAIL2.DAT")));
      continue;
    }
    EXPECT_EQ(carol.building, 1);
    EXPECT_EQ(carol.house_type, 3);
    EXPECT_EQ(carol.house_name, "Old Place");  // her name stays
    EXPECT_EQ(carol.owns_house, 1);
    std::string mail;
    // The message carries the name of the spouse who ordered the work, so the expected text is
    // built with "Bob".
    for (const std::string& line : MessageLines(Message::kHouseRemodelled, "Bob")) mail += line + "\r\n";
    EXPECT_EQ(Mail(2), mail);
  }
}

TEST_F(RealEstateOfficeTest, NoDealWhileTheHouseIsBuiltOrAfterItWasSold) {
  struct Case {
    const char* name;
    uint8_t owns_house;
    uint8_t building;
    const char* shown;
  };
  const Case cases[] = {
      {"being built", 1, 1,
       "You realize that you are already upgrading/building a house.  You cannot\r\n"
       "start a new house or sell your house until your old one is finished.\r\n"},
      {"sold on this visit", 0, 0,
       "You no longer own a house in Welkmore; there is nothing to sell or upgrade.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResidentRecord home = OwnHouse(2);
    home.owns_house = c.owns_house;
    home.building = c.building;
    // Written a second time because OwnHouse has already put a finished house on disk; the game
    // must load the changed one.
    WriteResident(1, home);
    MemEnv env(" ");
    auto game = DealingGame(env);
    EXPECT_FALSE(EndsProgram([&] { RealEstateOffice(*game); }));
    // The whole transcript is compared: heading, notice and one pause. The question whether to buy
    // or sell must not appear, since neither is open to this player.
    EXPECT_EQ(env.PlainOutput(), std::string("\r\n\r\n  Buying a New House\r\n") + PlainRule() + c.shown +
                                     std::string(kPause));
    EXPECT_EQ(Host(1).gold, 1000);
    EXPECT_EQ(Encode(Resident(1)), Encode(home));
  }
}

TEST_F(RealEstateOfficeTest, ThePriceListShowsAnyTypesDetailsUntilCancelled) {
  const ResidentRecord home = OwnHouse(2);
  // The re-model's P, type 12 (not on sale), type 0, Enter (the offered
  // Nevermind), then leave the office.
  MemEnv env("b p\r 12\r  0\r  \r x ");
  auto game = DealingGame(env);
  HouseType& house = game->house_table[12];
  // The colour code in the name must not show in the plain text, which is why the expected details
  // read "Manor".
  house.name = "`0Manor";
  // Taken off sale to show that the price list leaves it out of its rows and still gives its
  // details when its number is typed.
  house.available = 0;
  house.cost = 13000;
  house.max_safe_gold = 250000;
  house.max_safe_gems = 120;
  house.allows_garage = house.allows_game_room = house.allows_security = 1;
  EXPECT_FALSE(EndsProgram([&] { RealEstateOffice(*game); }));
  EXPECT_EQ(env.keys, "");
  const std::string plain = env.PlainOutput();
  const std::string list_top =
      "\r\n\"Ahh... you wish to see what we have to offer!  Very well, take a look.\"\r\n\r\n  (0) House 0\r\n";
  // Three showings: before 12, before 0, and before the Enter that cancels. The re-model's own
  // list at the start does not carry this introduction and is not counted.
  EXPECT_EQ(Occurrences(plain, list_top), 3);
  EXPECT_EQ(plain.find("(12) Manor"), std::string::npos);
  // The details as one block. The three additions switched on above must be the only ones with
  // YES, which catches a label paired with the wrong field.
  EXPECT_NE(plain.find("Your choice, Bob? [N]evermind: 12\r\n"
                       "\r\n\r\n"
                       "                          Manor\r\n"
                       "                  " + PlainRule() +
                       "\r\n"
                       "            Price for a Manor is 13000 Gold\r\n"
                       "            Maximum Gold Storage is 250000 Coins\r\n"
                       "            Maximum Gem Storage is 120 Gems\r\n"
                       "\r\n"
                       "            Available to NonMarried Players? YES\r\n"
                       "\r\n"
                       "                    These Additions Available?\r\n"
                       "            Garage            ? YES\r\n"
                       "            Surveillance Room ? NO\r\n"
                       "            Kidsrooms         ? NO\r\n"
                       "            Pool/Sauna        ? NO\r\n"
                       "            Game Room         ? YES\r\n"
                       "            Training Room     ? NO\r\n"
                       "            Garden            ? NO\r\n"
                       "            Security System   ? YES\r\n" + std::string(kPause)),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find("Price for a House 0 is 1000 Gold"), std::string::npos);
  // Cancelling the list that was opened from the re-model goes back to the office question, not
  // out to the street; hence the x and its pause at the end of the script.
  EXPECT_NE(plain.find("\"That's ok!  Come back when you've made a decision!\r\n" + std::string(kPause) + kOffice +
                       "X\r\n" + kNotYet),
            std::string::npos);
  // Looking at prices must leave the house and the gold as they were, although the list was
  // reached through the re-model.
  EXPECT_EQ(Encode(Resident(1)), Encode(home));
  EXPECT_EQ(Host(1).gold, 1000);
}

}  // namespace
}  // namespace welk
