// Keys 8 and 9: the two resets.
#include "config_test_support.h"

namespace welk::testing {
namespace {

class ResetTest : public ConfigToolTest {
 protected:
  // Both data files get their full size, 150 residents of 95 bytes and 26 house types of 52, but
  // filler contents, so a rewrite shows in the bytes. The day is set to 321 because a cleared day
  // reads 0.
  void SetUp() override {
    ConfigToolTest::SetUp();
    MakeConfig(module_dir, 20, /*host_day=*/321);
    PutFile(module_dir + "wversion.dat", "20\r\n");
    PutFile(module_dir + "wtime.dat", "day\r\n");
    PutFile(module_dir + "wplayer.dat", std::string(150 * 95, 'p'));
    PutFile(module_dir + "houses.dat", std::string(26 * 52, 'h'));
  }

  static std::string FreshResidents() {
    std::string bytes;
    for (int i = 0; i < 150; ++i) bytes += FreshResidentBytes();
    return bytes;
  }
};

// A refusal returns to the menu without a pause, so no space stands between n and Q.
TEST_F(ResetTest, AnyKeyButYChangesNothing) {
  for (const std::string menu_key : {"8", "9"}) {
    env.local_output.clear();
    EXPECT_EQ(Run(menu_key + "nQ"), 0);
    EXPECT_EQ(FileBytes(module_dir + "wplayer.dat"), std::string(150 * 95, 'p'));
    EXPECT_EQ(FileBytes(module_dir + "houses.dat"), std::string(26 * 52, 'h'));
    EXPECT_EQ(Config(module_dir).host_day, 321);
    EXPECT_NE(Screen().find("[N]: N\r\n"), std::string::npos);
    EXPECT_EQ(Screen().find("<MORE>"), std::string::npos);
  }
}

// The space answers the <MORE> pause. Despite the wording of the question, wtime.dat and
// wversion.dat must come through untouched.
TEST_F(ResetTest, ResetEverythingStartsResidentsAndHousesOver) {
  EXPECT_EQ(Run("8y Q"), 0);
  EXPECT_EQ(FileBytes(module_dir + "wplayer.dat"), FreshResidents());
  EXPECT_EQ(FileBytes(module_dir + "houses.dat"), BuiltInHousesBytes());
  EXPECT_EQ(FileBytes(module_dir + "wtime.dat"), "day\r\n");
  EXPECT_EQ(FileBytes(module_dir + "wversion.dat"), "20\r\n");
  EXPECT_NE(Screen().find("Are you SURE you wish to reset?  This will reset EVERYTHING (including\r\n"
                          "any houses you've made and all users) [N]: Y\r\n"
                          "Now Resetting LORD Welkmore...\r\nNow Resetting Users...\r\n"
                          "Now Creating HOUSES.DAT file for v2.00...\r\n"
                          "Completed!  Returning to Main Menu\r\n<MORE>"),
            std::string::npos);
}

// The houses must still be the filler from SetUp, which proves they were not even rewritten with
// the built-in types.
TEST_F(ResetTest, ResetUsersOnlyKeepsTheHouses) {
  EXPECT_EQ(Run("9Y Q"), 0);
  EXPECT_EQ(FileBytes(module_dir + "wplayer.dat"), FreshResidents());
  EXPECT_EQ(FileBytes(module_dir + "houses.dat"), std::string(26 * 52, 'h'));
  EXPECT_NE(Screen().find("Are you SURE you wish to reset?  This will reset USERS ONLY\r\n[N]: Y\r\n"
                          "Now Resetting LORD Welkmore Users...\r\nNow Resetting Users...\r\n"
                          "Completed!  Returning to Main Menu\r\n<MORE>"),
            std::string::npos);
}

// The reset functions are called directly because quitting through the menu writes the
// configuration too, which would hide a reset that cleared the day only in memory.
TEST_F(ResetTest, ResetReopensTheGameAtOnce) {
  // The day LORD was last seen on is cleared on disk before the tool is
  // left, however it is left.
  for (auto reset : {ResetEverything, ResetUsersOnly}) {
    // The first pass has cleared the day, so 321 is put back for the second.
    MakeConfig(module_dir, 20, 321);
    ConfigTool tool{env, module_dir, Config(module_dir), "20", "", true};
    env.local_keys = "Y ";
    reset(tool);
    EXPECT_EQ(Config(module_dir).host_day, 0);
    // The other settings must survive the write that clears the day.
    EXPECT_EQ(Config(module_dir).host_dir, lord_dir);
  }
}

}  // namespace
}  // namespace welk::testing
