// Key 5: the options screen.
#include "config_test_support.h"

namespace welk::testing {
namespace {

using OptionsTest = ConfigToolTest;

// Key 3 reads a line of text, and the two Qs then leave this screen and the tool. A refused answer
// keeps the 6 in force. 65549 is 65536 + 13, so it would pass as 13 if it were cut to 16 bits
// before the range check.
TEST_F(OptionsTest, MaximumLevelTakesOnlyOneToThirteen) {
  const struct {
    const char* typed;
    int16_t expected;
  } cases[] = {{"0", 6}, {"14", 6}, {"abc", 6}, {"", 6}, {"-3", 6}, {"65549", 6}, {"13", 13}, {" 1", 1}};
  for (const auto& c : cases) {
    MakeConfig(module_dir, 0);
    env.local_output.clear();
    EXPECT_EQ(Run(std::string("53") + c.typed + "\nQQ"), 0);
    EXPECT_EQ(Config(module_dir).max_house_level, c.expected) << c.typed;
    // The four blanks wipe the old number and the backspaces return to column 52.
    EXPECT_NE(env.local_output.find("{XY 52,7}    \b\b\b\b"), std::string::npos);
  }
}

TEST_F(OptionsTest, TogglesFlipInPlace) {
  MakeConfig(module_dir, 0);
  // One press of 1 takes cheats from 0 to 1; two presses of 2 take crimes from 0 to 1 and back.
  EXPECT_EQ(Run("5122Q Q"), 0);
  const ConfigRecord config = Config(module_dir);
  EXPECT_EQ(config.cheats_on, 1);
  EXPECT_EQ(config.track_crimes, 0);
  const std::string& out = env.local_output;
  EXPECT_NE(out.find("{XY 53,5}{10}YES"), std::string::npos);
  EXPECT_NE(out.find("{XY 53,6}{10}YES"), std::string::npos);
  // The blank after NO covers the S of YES.
  EXPECT_NE(out.find("{XY 53,6}{10}NO "), std::string::npos);
  // Each key draws the screen again, showing the values in force.
  EXPECT_NE(Screen().find("(1) Cheats On?                       : YES\r\n"
                          "            (2) Track Crimes Commited?           : NO\r\n"
                          "            (3) Maximum Level to Stay in a House : 6\r\n"),
            std::string::npos);
}

// The title must appear only once: a key that kept the screen open would have it drawn again.
TEST_F(OptionsTest, AnyOtherKeyLeavesTheScreen) {
  for (const std::string key : {"Q", "\r", "x", "4"}) {
    MakeConfig(module_dir, 0);
    env.local_output.clear();
    EXPECT_EQ(Run("5" + key + "Q"), 0);
    EXPECT_EQ(Count(Screen(), "LORD Welkmore Options"), 1u) << key;
    EXPECT_EQ(Count(Screen(), "Thank you"), 1u) << key;
  }
}

}  // namespace
}  // namespace welk::testing
