// The demo village tells the story the README tells: installed by
// tools/play-demo.sh with the real WelCfg, its records are those the README
// names, and each claim holds in a visit made the README's way, through the
// script, on the node the README names.
#include <string>
#include <utility>
#include <vector>

#include "sysop_support.h"

namespace welk::testing {
namespace {

constexpr int kDemoWarrior = 0;
constexpr int kBrightblade = 1;
constexpr int kGrimble = 2;
constexpr int kKells = 7;
constexpr int kRowan = 8;
constexpr int kPip = 10;
constexpr int kNewcomer = 11;  // Elsa Thornfield

// Each addition: whether the resident built it, whether the house allows it.
std::vector<std::pair<uint8_t, uint8_t>> Additions(const ResidentRecord& r, const HouseType& house) {
  return {{r.has_garage, house.allows_garage},          {r.has_surveillance, house.allows_surveillance},
          {r.has_kids_rooms, house.allows_kids_rooms},  {r.has_pool, house.allows_pool},
          {r.has_game_room, house.allows_game_room},    {r.has_training_room, house.allows_training_room},
          {r.has_garden, house.allows_garden},          {r.has_security, house.allows_security}};
}

TEST_F(DemoVillageTest, InstallKeepsLordsOtherModuleAndTheResidentsFitTheirHouses) {
  // Reports go to the Law Center only while crimes are tracked.
  EXPECT_EQ(ReadRecord<ConfigRecord>(module() + "welkmo.dat", 0).track_crimes, 1);

  const auto list = ReadTextLines(lord() + "3rdparty.dat");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<std::string>{"/bbs/doors/lord/tavern/tavern *", "`0Gnarl's `2Old Tavern",
                                              module() + "welkmo *", "`0LORD `2Welkmore"}));

  const auto hosts = ReadRecords<HostPlayer>(lord() + "player.dat", kMaxPlayers);
  const auto residents = ReadRecords<ResidentRecord>(module() + "wplayer.dat", kMaxPlayers);
  ASSERT_EQ(residents.size(), static_cast<size_t>(kMaxPlayers));
  for (size_t n = 0; n < hosts.size(); ++n) {
    const HostPlayer& host = hosts[n];
    const ResidentRecord& r = residents[n];
    SCOPED_TRACE("player " + std::to_string(n) + " " + host.name);
    // A stored spouse other than LORD's is a forced sale at the next start.
    EXPECT_TRUE(r.married_to == -1 || r.married_to == host.married_to);
    for (const int16_t victim : {r.last_robbed, r.last_stolen}) {
      if (victim == -1) continue;
      ASSERT_LT(static_cast<size_t>(victim), hosts.size());
      EXPECT_FALSE(hosts[victim].name.empty());
      EXPECT_NE(hosts[victim].name, "Deleted Account");
    }
    if (!r.owns_house) continue;
    const HouseType house = House(r.house_type);
    EXPECT_EQ(house.available, 1);
    EXPECT_LE(r.safe_gold, house.max_safe_gold);
    EXPECT_LE(r.safe_gems, house.max_safe_gems);
    for (const auto& [built, allowed] : Additions(r, house)) EXPECT_LE(built, allowed);
    if (r.married_to >= 0) {
      // Spouses hold the same copy of the house they share.
      const ResidentRecord& spouse = residents[r.married_to];
      EXPECT_EQ(spouse.married_to, static_cast<int16_t>(n));
      EXPECT_EQ(spouse.house_type, r.house_type);
      EXPECT_EQ(spouse.house_name, r.house_name);
      EXPECT_EQ(spouse.safe_gold, r.safe_gold);
      EXPECT_EQ(spouse.safe_gems, r.safe_gems);
      EXPECT_EQ(spouse.has_security, r.has_security);
    }
  }
  // LORD's own characters' spouses are single players of the right sex.
  for (const auto& [file, sex] : {std::pair{"MARBARD.DAT", kHostYes}, std::pair{"MARRAGE.DAT", uint8_t{0}}}) {
    const auto line = ReadFirstLine(lord() + file);
    ASSERT_TRUE(line.has_value()) << file;
    const HostPlayer& spouse = hosts.at(std::stoul(*line));
    EXPECT_EQ(spouse.sex, sex) << file;
    EXPECT_EQ(spouse.married_to, -1) << file;
  }
}

TEST_F(DemoVillageTest, TheRecordsAreThoseTheReadmeNames) {
  // The couple share a Large Cottage with a garage and a security system.
  for (const int n : {kDemoWarrior, kBrightblade}) {
    const ResidentRecord r = Resident(n);
    EXPECT_EQ(House(r.house_type).name, "Large Cottage");
    EXPECT_EQ(r.house_name, "`0Brightwarrior Hall");
    EXPECT_EQ(r.has_garage, 1);
    EXPECT_EQ(r.has_security, 1);
  }
  EXPECT_EQ(Host(kDemoWarrior).married_to, kBrightblade);
  // Grimble: above the level limit in a Shack without a security system,
  // asleep there, and on record as Demo Warrior's robber.
  const ResidentRecord grimble = Resident(kGrimble);
  EXPECT_GT(Host(kGrimble).level, ReadRecord<ConfigRecord>(module() + "welkmo.dat", 0).max_house_level);
  EXPECT_EQ(House(grimble.house_type).name, "Shack");
  EXPECT_EQ(grimble.has_security, 0);
  EXPECT_EQ(grimble.at_home, 1);
  EXPECT_EQ(grimble.last_robbed, kDemoWarrior);
  // Pip kidnapped one of Rowan's children, who is in his house now.
  EXPECT_EQ(Resident(kPip).last_stolen, kRowan);
  EXPECT_GE(Host(kPip).kids, 1);
  // Sir Kells's Grand Cottage has every addition it allows.
  const ResidentRecord kells = Resident(kKells);
  const HouseType grand = House(kells.house_type);
  EXPECT_EQ(grand.name, "Grand Cottage");
  for (const auto& [built, allowed] : Additions(kells, grand)) EXPECT_EQ(built, allowed);
  // Mistress Vel and Old Tom are LORD's Seth Able's and Violet's spouses.
  EXPECT_EQ(ReadFirstLine(lord() + "MARBARD.DAT"), "3");
  EXPECT_EQ(Host(3).name, "`#Mistress Vel");
  EXPECT_EQ(ReadFirstLine(lord() + "MARRAGE.DAT"), "4");
  EXPECT_EQ(Host(4).name, "Old Tom");
  // A deleted account and an empty slot.
  EXPECT_EQ(Host(5).name, "Deleted Account");
  EXPECT_EQ(Host(6).name, "");
  // The newcomer has no house and the gold for a Small Cottage.
  EXPECT_EQ(Resident(kNewcomer).owns_house, 0);
  EXPECT_GE(Host(kNewcomer).gold, House(0).cost);
  EXPECT_EQ(House(0).for_unmarried, 1);
}

TEST_F(DemoVillageTest, TheFirstVisitOfADaySendsTheThugsAndPaysInterest) {
  // Demo Warrior on node 1 (the script's default), past the version screen,
  // back to LORD.
  const Finished first = PlayDemo({}, " R");
  EXPECT_EQ(first.exit_code, 0) << first.errors;
  EXPECT_NE(first.output.find("Where do you wish to go, Demo Warrior?"), std::string::npos) << first.output;
  // The thugs dragged Grimble out of his Shack; the couple's and Sir Kells's
  // security systems scared them off (Demo Warrior is within the limit).
  EXPECT_EQ(Resident(kGrimble).at_home, 0);
  EXPECT_EQ(Count(Text(lord() + "MAIL2.DAT"), "dragged you out"), 1u);
  EXPECT_EQ(Count(Text(lord() + "MAIL1.DAT"), "scared away"), 1u);
  EXPECT_EQ(Count(Text(lord() + "MAIL7.DAT"), "scared away"), 1u);
  EXPECT_EQ(Text(lord() + "MAIL0.DAT"), "");
  // 5% interest on the bank balances.
  EXPECT_EQ(Resident(kKells).bank_gold, 2100000);
  EXPECT_EQ(Resident(kBrightblade).bank_gold, 157500);

  // Lady Brightblade on node 2 the same day: the same house and safe, and
  // the maintenance is not run again.
  const Finished second = PlayDemo({"--node", "2"}, " Y" "W0\r " "R " "R");
  EXPECT_EQ(second.exit_code, 0) << second.errors;
  EXPECT_NE(second.output.find("Your House -- Brightwarrior Hall"), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("You currently have 400000 deposited."), std::string::npos) << second.output;
  EXPECT_EQ(Count(Text(lord() + "MAIL7.DAT"), "scared away"), 1u);
  EXPECT_EQ(Resident(kKells).bank_gold, 2100000);

  // --new-day: the next visit is a new day, with the thugs and the interest.
  const Finished next_day = PlayDemo({"--new-day"}, " R");
  EXPECT_EQ(next_day.exit_code, 0) << next_day.errors;
  EXPECT_EQ(Count(Text(lord() + "MAIL7.DAT"), "scared away"), 2u);
  EXPECT_EQ(Resident(kKells).bank_gold, 2205000);
}

TEST_F(DemoVillageTest, DemoWarriorReportsGrimbleAndWinsHisGoldOnce) {
  const int32_t before = Host(kDemoWarrior).gold;
  const int32_t loot = Host(kGrimble).gold;
  // Node 1: Main Street, the Law Center's Most Wanted Poster, a report
  // naming Grimble, the trial's three pauses; a second report of the same
  // theft; back to LORD.
  const Finished visit =
      PlayDemo({"--node", "1"}, " H" "E " "R" "Grimble\r" "Y" "   " "R" "Grimble\r" "Y" " " "R");
  EXPECT_EQ(visit.exit_code, 0) << visit.errors;
  EXPECT_NE(visit.output.find("Grimble the Grey has committed 2 crimes."), std::string::npos) << visit.output;
  EXPECT_NE(visit.output.find("Pip the Quick has committed 1 crimes."), std::string::npos) << visit.output;
  EXPECT_NE(visit.output.find("sufficient evidence to convict"), std::string::npos) << visit.output;
  EXPECT_NE(visit.output.find("plus 2500 for your"), std::string::npos) << visit.output;  // 500 a level
  EXPECT_EQ(Host(kDemoWarrior).gold, before + loot + 2500);
  EXPECT_EQ(Host(kDemoWarrior).forest_fights, 0);
  EXPECT_EQ(Host(kGrimble).gold, 0);
  EXPECT_EQ(Count(Text(lord() + "MAIL2.DAT"), "has taken revenge on you for stealing some of his gold."), 1u);
  // The crime is avenged once: the second report finds nothing.
  EXPECT_NE(visit.output.find("I don't show any reports coming in"), std::string::npos) << visit.output;
}

TEST_F(DemoVillageTest, RowanReportsPipAndWinsHerChildBack) {
  const int16_t kids = Host(kRowan).kids;
  const Finished visit = PlayDemo({"--as", "Rowan"}, " H" "R" "Pip\r" "Y" "   " "Q" "R");
  EXPECT_EQ(visit.exit_code, 0) << visit.errors;
  EXPECT_NE(visit.output.find("Where do you wish to go, Rowan Ashdown?"), std::string::npos) << visit.output;
  EXPECT_NE(visit.output.find("conclusive evidence that Pip the Quick did"), std::string::npos) << visit.output;
  EXPECT_NE(visit.output.find("you are awarded your child back"), std::string::npos) << visit.output;
  EXPECT_EQ(visit.output.find("no child left"), std::string::npos) << visit.output;
  EXPECT_EQ(Host(kRowan).kids, kids + 1);
  EXPECT_EQ(Host(kPip).kids, 0);
  EXPECT_EQ(Count(Text(lord() + "MAIL10.DAT"), "has taken revenge on you for stealing his child."), 1u);
}

TEST_F(DemoVillageTest, TheNewcomerBuysAHouseThatIsFinishedOnANewDay) {
  const int32_t gold = Host(kNewcomer).gold;
  // Node 3 at the console: the first-visit street, the Model, a Small
  // Cottage bought and named.
  const Finished buy = PlayDemo({"--node", "3"}, " G " "B " "0\r " "Y " "Elsa's Nook\r ");
  EXPECT_EQ(buy.exit_code, 0) << buy.errors;
  EXPECT_NE(buy.output.find("Where do you wish to go, Elsa Thornfield? [G]"), std::string::npos) << buy.output;
  EXPECT_NE(buy.output.find("In the Model"), std::string::npos) << buy.output;
  EXPECT_EQ(Host(kNewcomer).gold, gold - House(0).cost);
  EXPECT_EQ(Resident(kNewcomer).owns_house, 1);
  EXPECT_EQ(Resident(kNewcomer).building, 1);
  EXPECT_EQ(Resident(kNewcomer).house_name, "Elsa's Nook");

  // The same day the house is still being built.
  const Finished same_day = PlayDemo({"--node", "3"}, " Y" "R");
  EXPECT_NE(same_day.output.find("Your house is still in production."), std::string::npos) << same_day.output;
  // On a new day it is finished.
  const Finished next_day = PlayDemo({"--node", "3", "--new-day"}, " Y" "R" "R");
  EXPECT_EQ(next_day.exit_code, 0) << next_day.errors;
  EXPECT_NE(next_day.output.find("Your House -- Elsa's Nook"), std::string::npos) << next_day.output;
  EXPECT_EQ(Resident(kNewcomer).building, 0);
}

}  // namespace
}  // namespace welk::testing
