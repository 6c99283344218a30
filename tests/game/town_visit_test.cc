// Whole visits of the real welkmo through standard I/O, one node after the
// other on one LORD directory: what one caller does reaches the next one.
#include <gtest/gtest.h>

#include "common/files.h"
#include "common/lock_file.h"
#include "common/record_io.h"
#include "tests/game/real_program.h"
#include "tests/game/town_fixture.h"

namespace welk {
namespace {

// Bob's visit from Main Street to the dark area, a theft, and back home.
const std::vector<std::pair<std::string, std::string>> kRobASafe = {
    {"bug reports!", " "},        {"Where do you wish to go", "c"}, {"What do you wish to do?", "i"},
    {"What's your choice?", "s"}, {"mainstreet.", " "},             {"What do you wish to do?", "r"},
    {"MORE", " "},                {"Where do you wish to go", "r"}};

class TownVisitTest : public TownTest {
 protected:
  // Player `player` visits on `node`; `steps` alternate a text to wait for
  // and the keys to send then. The visit must end by itself with exit code 0.
  void Visit(int player, int node, const std::vector<std::pair<std::string, std::string>>& steps) {
    testing::InstallForStdioVisits(lord_dir, module_dir, node);
    WriteTextLines(Lord("info." + std::to_string(node)),
                   {std::to_string(player), "3", "RIP NO", "NO", "60", "`%" + Host(player).name,
                    Host(player).name, "Smith"});
    testing::RealVisit visit(Module("welkmo"), node);
    for (const auto& [marker, keys] : steps) {
      ASSERT_TRUE(visit.ReadUntil(marker)) << "waiting for " << marker << " in\n" << visit.screen();
      visit.Send(keys);
    }
    EXPECT_EQ(visit.Wait(), 0) << visit.screen();
    EXPECT_FALSE(FileExists(Lord("ERROR.LOG"))) << ReadText(Lord("ERROR.LOG"));
    for (const char* file : {"wplayer.dat", "welkmo.dat", "wtime.dat"}) {
      EXPECT_FALSE(FileExists(LockName(Module(file)))) << file;
    }
    EXPECT_FALSE(FileExists(LockName(Lord("player.dat"))));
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
