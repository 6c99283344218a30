// Start-up, the main menu and the ends of the tool.
#include "config_test_support.h"

namespace welk::testing {
namespace {

using MenuTest = ConfigToolTest;

TEST_F(MenuTest, FirstRunCreatesConfigAndRefusesHouseEditor) {
  EXPECT_EQ(Run("7 Q"), 0);

  const std::string config = FileBytes(module_dir + "welkmo.dat");
  ASSERT_EQ(config.size(), 777u);
  EXPECT_EQ(config.substr(0, module_dir.size() + 1), Field(module_dir, module_dir.size()));
  EXPECT_EQ(config.substr(771, 2), Le16(0));  // data_version
  EXPECT_EQ(config.substr(773, 2), Le16(6));  // max_house_level
  EXPECT_EQ(config.substr(256, 513), std::string(513, '\0'));
  EXPECT_EQ(config.substr(775, 2), Le16(0));

  const std::string screen = Screen();
  EXPECT_NE(screen.find("Version ID #: pre 1.7 or new Install\r\n"), std::string::npos);
  EXPECT_NE(screen.find("This will only work with v2.0 or higher (due to new routines). Please\r\n"
                        "upgrade to v2.0 before you use this.  Thanks!\r\n<MORE>"),
            std::string::npos);
  EXPECT_NE(screen.find("Thank you for using LORD Welkmore's configuration.\r\n"), std::string::npos);
}

TEST_F(MenuTest, VersionFileDecidesTheVersion) {
  MakeConfig(module_dir, 0);
  PutFile(module_dir + "WVERSION.DAT", "20\r\n");
  EXPECT_EQ(Run("Q"), 0);
  EXPECT_NE(Screen().find("Version ID #: 20\r\n"), std::string::npos);
  EXPECT_EQ(Config(module_dir).data_version, 20);
}

TEST_F(MenuTest, QuitKeysWriteTheConfigurationBack) {
  // Enter, a letter and the digit 0 all quit; options changed in memory
  // reach the file only then.
  for (const std::string quit : {"\r", "x", "0"}) {
    MakeConfig(module_dir, 0);
    env.local_output.clear();
    EXPECT_EQ(Run("51Q" + quit + "5"), 0) << quit;
    EXPECT_EQ(Config(module_dir).cheats_on, 1) << quit;
    EXPECT_EQ(Count(Screen(), "Thank you for using"), 1u) << quit;
  }
}

TEST_F(MenuTest, EndOfInputEndsWithZeroAndKeepsChanges) {
  MakeConfig(module_dir, 0);
  EXPECT_EQ(Run("52"), 0);  // input ends inside the options screen
  EXPECT_EQ(Config(module_dir).track_crimes, 1);
}

TEST_F(MenuTest, DigitFourDoesNothing) {
  MakeConfig(module_dir, 0);
  EXPECT_EQ(Run("4Q"), 0);
  EXPECT_EQ(Count(env.local_output, "{CLS}"), 2u);
}

TEST_F(MenuTest, InternalErrorIsReportedWithExitCodeOne) {
  MakeConfig(module_dir, 20);
  // No "wplayer.dat": the player editor cannot read record 0.
  EXPECT_EQ(Run("6Q"), 1);
  EXPECT_NE(Screen().find("Run-time error 2: "), std::string::npos);
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
}

}  // namespace
}  // namespace welk::testing
