// The house check at every start: refresh from disk and from LORD, the
// forced sale after a change of spouse, the production question.
#include "game/house_status.h"

#include <gtest/gtest.h>

#include "store/records.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

constexpr char kSplit[] =
    "\"You've split from your spouse!  We can't allow you to have your current\r\n"
    "house anymore!  But I'll tell you what I'm gonna do.  You can have half the\r\n"
    "value of your house!\"\r\n<MORE>";
constexpr char kNewSpouse[] =
    "\"You've gotten a new spouse!  We can't allow you to keep that house, it's\r\n"
    "not fair!  You'll have to sell your house!\"\r\n<MORE>";
constexpr char kQuestion[] =
    "Your house is still in production.  Do you wish to enter Welkmore anyway?\r\n[N]: ";
constexpr char kEnter[] =
    "Y\r\nPerhaps there is else to do at Welkmore even though your house isn't\r\n"
    "finished.  You proceed to enter the new town...\r\n<MORE>";
constexpr char kLeave[] =
    "N\r\nYou realize that there probably isn't anything to do there without your\r\n"
    "house so you leave back to the main town...\r\n<MORE>";

constexpr char kPauseEnd[] = "\b\b\b\b\b\b\r\n";

class HouseStatusTest : public TownTest {};

TEST_F(HouseStatusTest, SpouseChangesAndTheProductionQuestion) {
  struct Case {
    const char* name;
    int16_t stored_spouse;
    int16_t host_spouse;
    int16_t house_type;
    int32_t safe_gold;
    int32_t bank_gold;
    uint8_t building;
    std::string keys;
    const char* shown;   // the lines up to the first pause; nullptr = nothing shown
    int32_t payout;      // -1 = no sale
    bool ends = false;
  };
  const Case cases[] = {
      {"unmarried owner marries: nothing, no question", -1, 3, 2, 100, 200, 1, "", nullptr, -1},
      {"new spouse: forced sale", 4, 9, 2, 100, 200, 0, "ab", kNewSpouse, 1800},
      {"split: forced sale", 4, -1, 2, 100, 200, 0, "ab", kSplit, 1800},
      {"stored spouse below -1 counts as new", -2, -1, 2, 100, 200, 0, "ab", kNewSpouse, 1800},
      {"payout overflowing 32 bits pays half", 4, 9, 2, 2000000000, 2000000000, 0, "ab", kNewSpouse,
       1500},
      {"no house type: half is 0", 4, 9, kNoHouse, 100, 200, 0, "ab", kNewSpouse, 300},
      {"sale after an order asks no question", 4, 9, 2, 0, 0, 1, "ab", kNewSpouse, 1500},
      {"in production, Y", 2, 2, 2, 0, 0, 1, "yz", kEnter, -1},
      {"in production, N", 2, 2, 2, 0, 0, 1, "Nz", kLeave, -1, true},
      {"in production, any other key", 2, 2, 2, 0, 0, 1, "\rz", kLeave, -1, true},
      {"same spouse, finished house", 2, 2, 2, 0, 0, 0, "", nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResidentRecord home = FreshResident();
    home.married_to = c.stored_spouse;
    home.house_type = c.house_type;
    home.owns_house = 1;
    home.house_name = "`0Villa";
    home.safe_gold = c.safe_gold;
    home.safe_gems = 4;
    home.bank_gold = c.bank_gold;
    home.building = c.building;
    home.has_pool = home.has_security = home.spare_addition = home.on_crime_team = 1;
    home.horse_in_garage = 1;
    WriteResident(1, home);
    WritePlayers({TestPlayer("Alice"), TestPlayer("Bob"), TestPlayer("Carol")});  // the sale stores Bob's gold
    MemEnv env(c.keys);
    auto game = LoadedGame(env);
    game->host.married_to = c.host_spouse;

    bool ended = false;
    try {
      HouseStatusCheck(*game);
    } catch (const ProgramEnd& end) {
      ended = true;
      EXPECT_EQ(end.exit_code, 0);
    }
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(env.keys, "");
    const std::string plain = env.PlainOutput();
    std::string expected;
    if (c.payout >= 0) {
      expected = std::string(c.shown) + kPauseEnd + "You sold your house for " +
                 std::to_string(c.payout) + " gold.\r\n<MORE>" + kPauseEnd;
    } else if (c.shown != nullptr) {
      expected = std::string(kQuestion) + c.shown + kPauseEnd;
    }
    EXPECT_EQ(plain, expected);
    const ResidentRecord& r = game->resident;
    if (c.payout < 0) {
      EXPECT_EQ(game->host.gold, 1000);
      EXPECT_EQ(r.married_to, c.stored_spouse);
      EXPECT_EQ(r.house_type, c.house_type);
      continue;
    }
    EXPECT_EQ(game->host.gold, 1000 + c.payout);
    EXPECT_EQ(r.married_to, c.host_spouse);
    EXPECT_EQ(r.house_type, kNoHouse);
    EXPECT_EQ(r.owns_house, 0);
    EXPECT_EQ(r.house_name, "`7Unused");
    EXPECT_EQ(r.safe_gold + r.bank_gold + r.safe_gems, 0);
    EXPECT_EQ(r.has_pool + r.has_security + r.spare_addition + r.on_crime_team + r.horse_in_garage, 0);
  }
}

// A couple who bought their house before the purchase recorded the spouses
// (both records say "none"): while married, the first visit records both, so
// a later divorce sells both copies; a spouse holding anything else is left
// alone. No sale and no question either way.
TEST_F(HouseStatusTest, ACoupleSharingAHouseWithNoSpouseRecordedIsRecordedOnce) {
  struct Case {
    const char* name;
    int16_t spouse_owns;       // 0 or 1
    int16_t spouse_type;
    std::string spouse_house;
    int16_t spouse_recorded;   // the spouse's stored spouse before the visit
    bool recorded;
  };
  const Case cases[] = {
      {"the same house", 1, 2, "`0Villa", -1, true},
      {"a house of another name", 1, 2, "`0Hut", -1, false},
      {"a house of another type", 1, 3, "`0Villa", -1, false},
      {"no house", 0, 2, "`0Villa", -1, false},
      {"a spouse recorded with someone else", 1, 2, "`0Villa", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResidentRecord home = FreshResident();
    home.owns_house = 1;
    home.house_type = 2;
    home.house_name = "`0Villa";
    home.safe_gold = 500;
    WriteResident(1, home);
    ResidentRecord spouse = home;
    spouse.owns_house = static_cast<uint8_t>(c.spouse_owns);
    spouse.house_type = c.spouse_type;
    spouse.house_name = c.spouse_house;
    spouse.married_to = c.spouse_recorded;
    WriteResident(2, spouse);
    WritePlayers({TestPlayer("Alice"), TestPlayer("Bob"), TestPlayer("Carol")});
    MemEnv env;
    auto game = LoadedGame(env);
    game->host.married_to = 2;
    game->resident_table[2] = spouse;
    HouseStatusCheck(*game);
    EXPECT_EQ(env.PlainOutput(), "");
    EXPECT_EQ(Resident(1).married_to, c.recorded ? 2 : -1);
    EXPECT_EQ(Resident(2).married_to, c.recorded ? 1 : c.spouse_recorded);
    EXPECT_EQ(game->resident.married_to, Resident(1).married_to);
    EXPECT_EQ(Resident(1).safe_gold + Resident(2).safe_gold, 1000) << "no gold moves";
    EXPECT_EQ(Resident(1).owns_house, 1);
  }
}

// A caller recorded with a spouse but holding no house (sold at the office)
// has nothing to sell when the marriage changes: no line, no gold, and the
// record takes the marriage as it is.
TEST_F(HouseStatusTest, AChangedMarriageWithoutAHouseSellsNothing) {
  for (const int16_t now : {int16_t{-1}, int16_t{2}}) {
    SCOPED_TRACE(now);
    ResidentRecord sold = FreshResident();
    sold.married_to = 0;
    WriteResident(1, sold);
    MemEnv env;
    auto game = LoadedGame(env);
    game->host.married_to = now;
    HouseStatusCheck(*game);
    EXPECT_EQ(env.PlainOutput(), "");
    EXPECT_EQ(game->host.gold, 1000);
    EXPECT_EQ(game->resident.married_to, now);
    EXPECT_EQ(game->resident.owns_house, 0);
  }
}

TEST_F(HouseStatusTest, TheRecordIsReReadAndRefreshedFromLord) {
  ResidentRecord home = FreshResident();
  home.at_home = 0;  // the day change just threw the caller out
  WriteResident(1, home);
  MemEnv env;
  auto game = LoadedGame(env);
  game->resident.at_home = 1;  // as loaded before the day change
  game->resident_base.at_home = 1;
  game->host.name = "Bob the Exceedingly Bold";
  game->host.level = 8;
  HouseStatusCheck(*game);
  EXPECT_EQ(game->resident.at_home, 0);
  EXPECT_EQ(game->resident_base.at_home, 0);
  EXPECT_EQ(game->resident.name, "Bob the Exceedingly ");
  EXPECT_EQ(game->resident.host_level, 8);
}

// Bob (1) and Alice (0) shared house type 2 (half its price: 1500) until
// their marriage ended; Alice's record may still hold her copy of it. Bob's
// forced sale pays what it finds in his copy and takes that out of hers.
TEST_F(HouseStatusTest, TheFormerSpousesCopyGivesWhatTheSalePaidOutOfTheSafe) {
  struct Case {
    const char* name;
    int16_t host_spouse;      // Bob's spouse in LORD now
    int16_t alices_spouse;    // the spouse on Alice's record
    int32_t bobs_safe;
    int32_t alices_safe;
    int32_t bank;
    int32_t payout;
    int32_t alices_safe_after;
    int16_t alices_gems_after;
  };
  const Case cases[] = {
      {"divorced: the safe is paid once", -1, 1, 100, 100, 20, 1620, 0, 0},
      {"Bob married Carol meanwhile", 2, 1, 100, 100, 20, 1620, 0, 0},
      {"a theft took Alice's copy below what was paid", -1, 1, 100, 30, 20, 1620, 0, 0},
      {"a payout cut to the half paid none of the safe", -1, 1, 2147483000, 2147483000, 20, 1500, 2147483000, 0},
      {"Alice's record no longer holds the house", -1, -1, 100, 100, 20, 1620, 100, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostPlayer bob = TestPlayer("Bob");
    bob.married_to = c.host_spouse;
    WritePlayers({TestPlayer("Alice"), bob, TestPlayer("Carol")});
    for (int n : {0, 1}) {
      ResidentRecord home = FreshResident();
      home.owns_house = 1;
      home.house_type = 2;
      home.married_to = n == 1 ? 0 : c.alices_spouse;
      home.safe_gold = n == 1 ? c.bobs_safe : c.alices_safe;
      home.safe_gems = 3;
      home.bank_gold = n == 1 ? c.bank : 7;
      WriteResident(n, home);
    }
    WriteResident(2, FreshResident());
    MemEnv env("ab");
    auto game = LoadedGame(env);
    HouseStatusCheck(*game);
    EXPECT_EQ(Host(1).gold, 1000 + c.payout);
    EXPECT_EQ(Host(1).gems, 5 + 3);
    EXPECT_EQ(Resident(0).safe_gold, c.alices_safe_after);
    EXPECT_EQ(Resident(0).safe_gems, c.alices_gems_after);
    EXPECT_EQ(Resident(0).bank_gold, 7);  // her own account
    EXPECT_EQ(Resident(0).owns_house, 1);
    EXPECT_EQ(Encode(Resident(2)), Encode(FreshResident()));  // a new spouse's record is not touched
    EXPECT_EQ(Resident(1).owns_house, 0);
    EXPECT_EQ(Resident(1).married_to, c.host_spouse);
  }
}

TEST(ForcedSalePayoutTest, HalfTheCostRoundsAwayFromZero) {
  HouseTable houses{};
  houses[0].cost = 3001;
  houses[1].cost = -3001;
  houses[2].cost = 3000;
  ResidentRecord r;
  const std::pair<int16_t, int32_t> cases[] = {{0, 1501}, {1, -1501}, {2, 1500}, {-1, 0}, {26, 0}};
  for (const auto& [type, half] : cases) {
    r.house_type = type;
    r.safe_gold = r.bank_gold = 0;
    EXPECT_EQ(ForcedSalePayout(houses, r), half) << type;
  }
  r.house_type = 2;
  r.safe_gold = 2147483647;  // wraps with the half to a negative sum
  EXPECT_EQ(ForcedSalePayout(houses, r), 1500);
  r.safe_gold = 500;
  r.bank_gold = -2000;  // a sum of 0 or less pays the half
  EXPECT_EQ(ForcedSalePayout(houses, r), 1500);
}

}  // namespace
}  // namespace welk
