// SGR colours and the CP437 shown on a UTF-8 console.
#include <gtest/gtest.h>

#include <string>

#include "kit/terminal_output.h"

namespace welk {
namespace {

// PC colours count blue as 1 and red as 4, SGR the other way round, so colour 1 is 34 and colour 4
// is 31. Colours 8 to 15 repeat the first eight with a 1 for bold. The leading 0 resets
// everything, so bold or blink from an earlier colour cannot linger.
TEST(TerminalOutputTest, AllSixteenColoursAsSgr) {
  const char* expected[16] = {
      "\x1b[0;30m",   "\x1b[0;34m",   "\x1b[0;32m",   "\x1b[0;36m",   "\x1b[0;31m",   "\x1b[0;35m",
      "\x1b[0;33m",   "\x1b[0;37m",   "\x1b[0;1;30m", "\x1b[0;1;34m", "\x1b[0;1;32m", "\x1b[0;1;36m",
      "\x1b[0;1;31m", "\x1b[0;1;35m", "\x1b[0;1;33m", "\x1b[0;1;37m"};
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(SgrForColour(colour), expected[colour]) << "colour " << colour;
  }
}

// Adding 16 to a colour asks for blinking, SGR 5, which follows the bold 1 when both apply: 16 +
// 14 gives 0;1;5;33. Backgrounds swap red and blue as foregrounds do, so 1 is 44 and 4 is 41.
TEST(TerminalOutputTest, BlinkAndBackground) {
  EXPECT_EQ(SgrForColour(16 + 2), "\x1b[0;5;32m");
  EXPECT_EQ(SgrForColour(16 + 14), "\x1b[0;1;5;33m");
  EXPECT_EQ(SgrForColours(14, 1), "\x1b[0;1;33;44m");  // the status line: yellow on blue
  EXPECT_EQ(SgrForColours(7, 4), "\x1b[0;37;41m");
}

TEST(TerminalOutputTest, Cp437BecomesUtf8AndControlsStay) {
  std::string out;
  AppendCp437AsUtf8(&out, "A\xb0\xc9\xcd\xbb\x80\xe1\xff\r\n\x1b[0m\x7f");
  EXPECT_EQ(out, "A\u2591\u2554\u2550\u2557\u00c7\u00df\u00a0\r\n\x1b[0m\u2302");
}

TEST(TerminalOutputTest, LocaleDecidesUtf8InOrderOfPrecedence) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  };
  // A null pointer stands for an unset variable. The first one that is neither null nor empty
  // decides alone, so "POSIX" in the second place gives false although the third names UTF-8.
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {"C", nullptr, "en_US.UTF-8", false},  // LC_ALL wins
      {"", "C.UTF-8", "C", true},            // empty counts as unset
      {nullptr, "POSIX", "en_US.UTF-8", false},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "en_US.ISO-8859-1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleIsUtf8(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace welk
