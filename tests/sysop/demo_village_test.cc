// The demo village works with both programs: installed with the real WelCfg,
// its data agree with what the game checks at a start, and a visit on each
// node through standard I/O plays on it.
#include <string>

#include "sysop_support.h"

namespace welk::testing {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

std::string Text(const std::string& path) {
  const auto lines = ReadTextLines(path);
  std::string text;
  if (lines) {
    for (const std::string& line : *lines) text += line + "\n";
  }
  return text;
}

TEST_F(DemoVillageTest, InstallKeepsLordsOtherModuleAndTheResidentsFitTheirHouses) {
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
    const std::pair<uint8_t, uint8_t> additions[] = {
        {r.has_garage, house.allows_garage},          {r.has_surveillance, house.allows_surveillance},
        {r.has_kids_rooms, house.allows_kids_rooms},  {r.has_pool, house.allows_pool},
        {r.has_game_room, house.allows_game_room},    {r.has_training_room, house.allows_training_room},
        {r.has_garden, house.allows_garden},          {r.has_security, house.allows_security}};
    for (const auto& [built, allowed] : additions) EXPECT_LE(built, allowed);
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

TEST_F(DemoVillageTest, AVisitOnEachNodeMeetsTheSharedHouseAndACrimeOnRecord) {
  // Node 1, Demo Warrior: past the version screen to Main Street, into the
  // house and a look at the safe (withdrawing 0), back out, the Law Center's
  // Most Wanted Poster, back to LORD.
  WriteStdioDropFile(1);
  const Finished first =
      RunToEnd(lord(), {module() + "welkmo", "1"}, " Y" "W0\r " "R " "H" "E " "Q" "R");
  const std::string one = PlainText(first.output);
  EXPECT_EQ(first.exit_code, 0) << first.errors;
  EXPECT_EQ(first.errors.find("Run-time error"), std::string::npos) << first.errors;
  EXPECT_NE(one.find("Your House -- Brightwarrior Hall"), std::string::npos) << one;
  EXPECT_NE(one.find("You currently have 400000 deposited."), std::string::npos) << one;
  EXPECT_NE(one.find("Grimble the Grey has committed 2 crimes."), std::string::npos) << one;
  EXPECT_NE(one.find("Pip the Quick has committed 1 crimes."), std::string::npos) << one;

  // The first start of the day sent the thugs: Grimble, above the level
  // limit without a security system, was dragged out of his Shack; Sir
  // Kells's security system scared them off.
  EXPECT_EQ(Resident(2).at_home, 0);
  EXPECT_NE(Text(lord() + "MAIL2.DAT").find("dragged you out"), std::string::npos);
  EXPECT_NE(Text(lord() + "MAIL7.DAT").find("scared away"), std::string::npos);
  EXPECT_EQ(Resident(7).bank_gold, 2100000);  // 5% interest

  // Node 2, Lady Brightblade: the same house and the same safe.
  WriteStdioDropFile(2);
  const Finished second = RunToEnd(lord(), {module() + "welkmo", "2"}, " Y" "W0\r " "R " "R");
  const std::string two = PlainText(second.output);
  EXPECT_EQ(second.exit_code, 0) << second.errors;
  EXPECT_NE(two.find("Your House -- Brightwarrior Hall"), std::string::npos) << two;
  EXPECT_NE(two.find("You currently have 400000 deposited."), std::string::npos) << two;
  // The day's maintenance ran once, on the first node.
  EXPECT_EQ(Count(Text(lord() + "MAIL2.DAT"), "Welkmore Thugs"), 1u);
  EXPECT_EQ(Resident(7).bank_gold, 2100000);
  // Both visits kept the couple's house and wrote their names back.
  for (const int n : {0, 1}) {
    EXPECT_EQ(Resident(n).owns_house, 1);
    EXPECT_EQ(Resident(n).safe_gold, 400000);
    EXPECT_EQ(Resident(n).name, Host(n).name);
  }
}

}  // namespace
}  // namespace welk::testing
