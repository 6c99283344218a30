// Whole visits of the real welkmo through standard I/O, one node after the
// other on one LORD directory: what one caller does reaches the next one.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"
#include "town/dark_area.h"
#include "game/exit_write_back.h"
#include "tests/fixtures/drawn_env.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/screen_text.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

// One step of a visit: a text to wait for, then what happens meanwhile on
// another node (when set), then the keys to send.
struct Step {
  std::string marker;
  std::string keys;
  std::function<void()> meanwhile = nullptr;
};

// Bob's visit from Main Street to the dark area, a theft, and back home.
const std::vector<Step> kRobASafe = {
    {"bug reports!", " "},        {"Where do you wish to go", "c"}, {"What do you wish to do?", "i"},
    {"What's your choice?", "s"}, {"mainstreet.", " "},             {"What do you wish to do?", "r"},
    {"MORE", " "},                {"Where do you wish to go", "r"}};

class TownVisitTest : public TownTest {
 protected:
  // Player `player` visits on `node`, step by step. The visit must end by
  // itself with exit code 0. Returns the caller's screen.
  std::string Visit(int player, int node, const std::vector<Step>& steps) {
    testing::InstallForStdioVisits(lord_dir, module_dir, node);
    WriteTextLines(Lord("info." + std::to_string(node)),
                   {std::to_string(player), "3", "RIP NO", "NO", "60", "`%" + Host(player).name,
                    Host(player).name, "Smith"});
    testing::RealVisit visit(Module("welkmo"), node);
    for (const Step& step : steps) {
      if (!visit.ReadUntil(step.marker)) {
        ADD_FAILURE() << "waiting for " << step.marker << " in\n" << visit.screen();
        return visit.screen();
      }
      if (step.meanwhile) step.meanwhile();
      visit.Send(step.keys);
    }
    EXPECT_EQ(visit.Wait(), 0) << visit.screen();
    EXPECT_FALSE(FileExists(Lord("ERROR.LOG"))) << ReadText(Lord("ERROR.LOG"));
    for (const char* file : {"wplayer.dat", "welkmo.dat", "wtime.dat"}) {
      EXPECT_FALSE(FileExists(LockName(Module(file)))) << file;
    }
    EXPECT_FALSE(FileExists(LockName(Lord("player.dat"))));
    return visit.screen();
  }
};

// A newcomer buys a house; after a day change it is finished, gold goes into
// its safe, the caller sleeps there and wakes up inside it the next visit.
TEST_F(TownVisitTest, ANewcomerBuysAHouseAndUsesItsSafeAndSleepsThere) {
  std::vector<HouseType> houses = ReadRecords<HouseType>(Module("houses.dat"), kMaxHouseTypes);
  houses[0].for_unmarried = 1;
  houses[0].max_safe_gold = 5000;
  CreateRecordFile(Module("houses.dat"), houses);
  DeleteIfExists(Module("wtime.dat"));
  const std::string pause = "MORE";

  Visit(1, 1, {{"bug reports!", " "},
               {"Where do you wish to go", "g"},
               {pause, " "},
               {"Your selection", "b"},
               {pause, " "},
               {"Which Cottage do you wish?", "0\r"},
               {pause, " "},
               {"Do you wish to pay it?", "y"},
               {pause, " "},
               {"What will that be?", "Bobs Place\r"},
               {pause, " "}});
  ResidentRecord home = Resident(1);
  EXPECT_EQ(home.owns_house, 1);
  EXPECT_EQ(home.building, 1);
  EXPECT_EQ(home.house_type, 0);
  EXPECT_EQ(home.house_name, "Bobs Place");
  EXPECT_EQ(Host(1).gold, 0);

  // The next day, after a few fights in LORD.
  WriteTextLines(Module("wtime.dat"), {"0", "2000-01-01"});
  MemEnv lord;
  UpdateRecord<HostPlayer>(lord, Lord("player.dat"), 1, true, [](HostPlayer& bob) { bob.gold = 3000; });
  Visit(1, 1, {{"bug reports!", " "},
               {"Where do you wish to go", "y"},
               {"What is your wish", "d"},
               {"Enter amount you wish to deposit", "2500\r"},
               {pause, " "},
               {"What is your wish", "g"},
               {pause, " "}});
  home = Resident(1);
  EXPECT_EQ(home.building, 0);
  EXPECT_EQ(home.safe_gold, 2500);
  EXPECT_EQ(home.at_home, 1);
  EXPECT_EQ(Host(1).gold, 500);
  EXPECT_EQ(ReadText(Lord("OUT.1")),
            "is at their home in Welkmore\r\n" + module_dir + "welkmo *\r\n");

  Visit(1, 1, {{"bug reports!", " "},
               {"Are you sure you wanna wake up?", "y"},
               {pause, " "},
               {"What is your wish", "w"},
               {"Enter Amount to withdraw", "1\r"},
               {pause, " "},
               {"What is your wish", "r"},
               {pause, " "},
               {"Where do you wish to go", "r"}});
  home = Resident(1);
  EXPECT_EQ(home.at_home, 0);
  EXPECT_EQ(home.safe_gold, 0);
  EXPECT_EQ(Host(1).gold, 3000);
  EXPECT_FALSE(FileExists(Lord("OUT.1")));
}

// Bob robs a safe in the dark area; the next caller is the victim, who
// reports him at the Law Center and wins the trial.
TEST_F(TownVisitTest, ATheftOnOneNodeIsAvengedByTheVictimOnTheNext) {
  // Every resident but Bob owns a house with gold in the safe, so the
  // thief's draws find another player's, whichever they pick.
  std::vector<HostPlayer> players;
  for (int n = 0; n < kMaxPlayers; ++n) {
    players.push_back(TestPlayer(n == 1 ? "Bob" : "Player" + std::to_string(n)));
  }
  WritePlayers(players);
  std::vector<ResidentRecord> residents(kMaxPlayers, FreshResident());
  for (auto& home : residents) {
    home.owns_house = 1;
    home.house_type = 0;
    home.safe_gold = 1001;
  }
  residents[1].safe_gold = 0;
  CreateRecordFile(Module("wplayer.dat"), residents);
  ConfigRecord config = Config();
  config.track_crimes = 1;
  WriteConfig(config);
  DeleteIfExists(Module("wtime.dat"));  // the real clock decides the day

  const std::string pause = "MORE";
  Visit(1, 1, kRobASafe);

  const ResidentRecord thief = Resident(1);
  const int16_t victim = thief.last_robbed;
  ASSERT_GE(victim, 0);
  ASSERT_LT(victim, kMaxPlayers);
  ASSERT_NE(victim, 1);
  EXPECT_EQ(thief.crimes, 1);
  EXPECT_EQ(Resident(victim).safe_gold, 500);
  EXPECT_EQ(Host(1).bank, 2000 + 500);
  EXPECT_NE(ReadText(Lord("MAIL" + std::to_string(victim) + ".DAT")).find("A theif!"),
            std::string::npos);

  const int32_t bob_gold = Host(1).gold;
  const int32_t victim_gold = Host(victim).gold;
  Visit(victim, 2, {{"bug reports!", " "},
                    {"Where do you wish to go", "h"},
                    {"What is your command", "r"},
                    {"So who comitted the crime?", "Bob\r"},
                    {"Bob", "y"},
                    {pause, " "},
                    {pause, " "},
                    {pause, " "},
                    {"What is your command", "q"},
                    {"Where do you wish to go", "r"}});

  EXPECT_EQ(Host(1).gold, 0);
  EXPECT_EQ(Host(victim).gold, victim_gold + bob_gold + 500 * 3);
  EXPECT_EQ(Host(victim).forest_fights, 0);
  EXPECT_EQ(Resident(1).last_robbed, -1);  // avenged once
  const std::string justice = ReadText(Lord("MAIL1.DAT"));
  EXPECT_NE(justice.find("Welkmore Justice!"), std::string::npos) << justice;
  EXPECT_NE(justice.find("has taken revenge on you for stealing some of his gold."),
            std::string::npos);
}

// Alice (0) and Bob (1) share a house (type 2: half its price is 1500) with
// 50,000,000 gold and 40 gems in the safe, held in both their records.
class CoupleVisitTest : public TownVisitTest {
 protected:
  static constexpr int32_t kSafe = 50000000;
  static constexpr int16_t kSafeGems = 40;
  static constexpr int32_t kHalf = 1500;

  // `recorded`: each resident record names the other as the spouse recorded
  // with the house; else both say "none", as a purchase left them before it
  // recorded the spouses.
  void MoveCoupleIn(bool married, bool recorded = true) {
    HostPlayer alice = TestPlayer("Alice");
    HostPlayer bob = TestPlayer("Bob");
    alice.gold = 1500000;
    if (married) {
      alice.married_to = 1;
      bob.married_to = 0;
    }
    WritePlayers({alice, bob, TestPlayer("Carol")});
    WriteResident(2, FreshResident());
    for (int n : {0, 1}) {
      ResidentRecord home = FreshResident();
      home.name = n == 0 ? "Alice" : "Bob";
      home.owns_house = 1;
      home.house_type = 2;
      home.house_name = "`0Twin Oaks";
      home.married_to = static_cast<int16_t>(recorded ? 1 - n : -1);
      home.safe_gold = kSafe;
      home.safe_gems = kSafeGems;
      home.bank_gold = n == 0 ? 300 : 700;
      WriteResident(n, home);
    }
    WriteTodaysDayKey();  // no day's interest falls between the visits
  }

  // The couple's gold, and Carol's: in hand, in LORD's bank and in the town's
  // bank, and the safe counted once while both records still hold it.
  int64_t Gold() const {
    int64_t gold = 0;
    for (int n : {0, 1, 2}) gold += int64_t{Host(n).gold} + Host(n).bank + Resident(n).bank_gold;
    return gold + SafeOnce(&ResidentRecord::safe_gold);
  }
  int64_t Gems() const {
    return int64_t{Host(0).gems} + Host(1).gems + Host(2).gems + SafeOnce(&ResidentRecord::safe_gems);
  }

  template <typename Field>
  int64_t SafeOnce(Field ResidentRecord::*field) const {
    const ResidentRecord a = Resident(0);
    const ResidentRecord b = Resident(1);
    for (const ResidentRecord& r : {a, b}) {
      EXPECT_GE(r.safe_gold, 0);
      EXPECT_GE(r.safe_gems, 0);
    }
    // One house: recorded with each other, or married in LORD and holding it.
    const bool recorded = a.married_to == 1 && b.married_to == 0;
    const bool married = Host(0).married_to == 1 && Host(1).married_to == 0 && a.house_type == b.house_type &&
                         a.house_name == b.house_name;
    const bool one_house = a.owns_house && b.owns_house && (recorded || married);
    if (!one_house) return int64_t{a.*field} + b.*field;
    EXPECT_EQ(a.*field, b.*field) << "the two copies of one house disagree";
    return a.*field;
  }

  // A visit of a caller whose marriage ended: the forced sale at the start,
  // then back to LORD from the street of those without a house.
  std::string VisitAfterTheSplit(int player, int node, std::function<void()> before_sale = nullptr,
                                 std::function<void()> after_sale = nullptr) {
    return Visit(player, node, {{"bug reports!", " "},
                                {"value of your house!", " ", before_sale},
                                {"gold.", " ", after_sale},
                                {"Where do you wish to go", "r"},
                                {"everyday things.", " "}});
  }
};

// The divorce at the priest, then each former spouse's next visit: the
// shared safe is paid out once, to whoever comes first, with its gems; each
// is paid half the price and their own bank. A couple whose records name
// no spouse with the house are recorded by the divorcing spouse's visit,
// while still married, and end the same.
TEST_F(CoupleVisitTest, ADivorceThenBothSpousesVisitsPayTheSafeOnce) {
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "spouses recorded with the house"
                          : "no spouse recorded: the divorcing visit records both");
    MoveCoupleIn(true, recorded);
    const int64_t gold = Gold();
    const int64_t gems = Gems();
    const std::string pause = "MORE";
    Visit(0, 1, {{"bug reports!", " "},
                 {"Where do you wish to go", "c"},
                 {"What do you wish to do?", "p"},
                 {"What is your wish?", "d"},
                 {"Do you wish to continue?", "y"},
                 {"Thanking the priest", " "},
                 {"What do you wish to do?", "r"},
                 {pause, " "},
                 {"Where do you wish to go", "r"}});
    EXPECT_EQ(Host(0).married_to, -1);
    EXPECT_EQ(Host(1).married_to, -1);
    EXPECT_EQ(Gold(), gold - 1000000);

    VisitAfterTheSplit(0, 1);
    EXPECT_EQ(Host(0).gold, 500000 + kSafe + 300 + kHalf);
    EXPECT_EQ(Host(0).gems, 5 + kSafeGems);
    EXPECT_EQ(Resident(1).safe_gold, 0);  // Bob's copy gave what Alice was paid
    EXPECT_EQ(Resident(1).safe_gems, 0);
    EXPECT_EQ(Resident(1).owns_house, 1);

    VisitAfterTheSplit(1, 2);
    EXPECT_EQ(Host(1).gold, 1000 + 700 + kHalf);
    for (int n : {0, 1}) {
      EXPECT_EQ(Resident(n).owns_house, 0);
      EXPECT_EQ(Resident(n).married_to, -1);
    }
    EXPECT_EQ(Gold(), gold - 1000000 + 2 * kHalf);
    EXPECT_EQ(Gems(), gems);
  }
}

// Carol robs the divorced couple's safe on another node while Alice's visit
// makes her forced sale: before the sale (half the safe is stolen, half is
// paid), or after it (nothing is left to steal). No safe goes below 0 and
// no gold is made or lost.
TEST_F(CoupleVisitTest, AThiefOnAnotherNodeAndTheForcedSaleMakeAndLoseNothing) {
  struct Case {
    const char* name;
    bool before_sale;
    int32_t stolen;
  };
  const Case cases[] = {{"theft before the sale", true, kSafe / 2}, {"theft after the sale", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveCoupleIn(false);
    const int64_t gold = Gold();
    const int64_t gems = Gems();
    // Carol's start-up tables show both copies of the safe full.
    DrawnEnv thief_env("S ", {0});
    auto carol = LoadedGame(thief_env, 2);
    LoadTablesQuietly(*carol);
    const std::function<void()> theft = [&] {
      DarkArea(*carol);
      EXPECT_EQ(ExitWriteBack(*carol, RunEnd{}), 0);
    };
    VisitAfterTheSplit(0, 1, c.before_sale ? theft : nullptr, c.before_sale ? nullptr : theft);
    EXPECT_EQ(thief_env.keys, "") << thief_env.PlainOutput();
    EXPECT_EQ(Host(2).bank, 2000 + c.stolen);
    EXPECT_EQ(Host(0).gold, 1500000 + kSafe - c.stolen + 300 + kHalf);
    VisitAfterTheSplit(1, 2);
    EXPECT_EQ(Host(1).gold, 1000 + 700 + kHalf);
    EXPECT_EQ(Gold(), gold + 2 * kHalf);
    EXPECT_EQ(Gems(), gems);
    for (int n : {0, 1}) EXPECT_EQ(Resident(n).owns_house, 0);
  }
}

// After a reset of LORD player.dat holds three players while Welkmore still
// has its residents: a theft from one of those works as from an unmarried
// victim and the visit ends as usual.
TEST_F(TownVisitTest, ATheftFromAResidentWithoutALordRecordEndsTheVisitNormally) {
  std::vector<ResidentRecord> residents(kMaxPlayers, FreshResident());
  for (int n = 3; n < kMaxPlayers; ++n) {  // only residents past player.dat's end have gold
    residents[n].owns_house = 1;
    residents[n].house_type = 0;
    residents[n].safe_gold = 1001;
  }
  residents[1].owns_house = 1;
  residents[1].house_type = 0;
  CreateRecordFile(Module("wplayer.dat"), residents);
  ConfigRecord config = Config();
  config.track_crimes = 1;
  WriteConfig(config);

  Visit(1, 1, kRobASafe);

  const int16_t victim = Resident(1).last_robbed;
  ASSERT_GE(victim, 3);
  ASSERT_LT(victim, kMaxPlayers);
  EXPECT_EQ(Resident(victim).safe_gold, 500);
  EXPECT_EQ(Host(1).bank, 2000 + 500);
  EXPECT_EQ(Resident(1).crimes, 1);
  EXPECT_NE(ReadText(Lord("MAIL" + std::to_string(victim) + ".DAT")).find("A theif!"), std::string::npos);
  for (int n : {0, 2}) EXPECT_EQ(Encode(Resident(n)), Encode(residents[n])) << n;
}

}  // namespace
}  // namespace welk
