// The colour-code writers, the pause, YES/NO and the kit's line editor and
// number readers, all through the scripted terminal.
#include "kit/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/memenv/memenv.h"

namespace welk {
namespace {

struct WalkCase {
  const char* what;
  std::vector<std::string> texts;  // written one after another
  bool line;                       // WriteColourLine instead of WriteColour
  std::string transcript;          // MemEnv starts in colour 7
};

// A backtick always takes the next character with it: 1 to 9 select those colours, 0 is 10, and !
// @ # $ % are 11 to 15. Any other follower is dropped with its backtick, so in "``5" the second
// backtick is used up and the 5 is printed as text. The transcript shows a selection as {n}, and
// nothing when that colour is already in force.
TEST(ColourWalk, WritesPlainPartsAndSelectsColours) {
  const std::vector<WalkCase> cases = {
      {"plain text", {"Hello there"}, false, "Hello there"},
      {"plain line", {"Hello there"}, true, "Hello there\r\n"},
      {"a code alone", {"`2"}, false, "{2}"},
      {"a code alone as a line", {"`2"}, true, "{2}\r\n"},
      {"two codes in a row", {"`2`4x"}, false, "{2}{4}x"},
      {"codes between words", {"`%Hi `0there"}, false, "{15}Hi {10}there"},
      {"void code letter", {"a`zb"}, false, "ab"},
      {"two backticks then a digit", {"``5"}, false, "5"},
      {"trailing backtick", {"ab`"}, false, "ab"},
      {"every code once", {"`1`2`3`4`5`6`7`8`9`0`!`@`#`$`%"}, false,
       "{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}{11}{12}{13}{14}{15}"},
      {"colour stays in force across calls", {"`2a", "b", "`2c"}, false, "{2}abc"},
  };
  for (const WalkCase& c : cases) {
    // A fresh terminal per case restarts in colour 7, while the texts of one case share it; that
    // sharing is what the last case depends on.
    MemEnv env;
    for (const std::string& t : c.texts) {
      if (c.line) {
        WriteColourLine(env, t);
      } else {
        WriteColour(env, t);
      }
    }
    EXPECT_EQ(env.output, c.transcript) << c.what;
    EXPECT_EQ(env.local_output, "") << c.what;
  }
}

// Local text goes through the same colour codes but must not reach the caller, so the two outputs
// are checked separately.
TEST(ColourWalk, LocalWritersUseTheConsoleOnly) {
  MemEnv env;
  WriteLocal(env, "`2a`zb");
  WriteLocalLine(env, "`%c");
  WriteLocalLine(env);
  EXPECT_EQ(env.local_output, "{2}ab{15}c\r\n\r\n");
  EXPECT_EQ(env.output, "");
}

// Unlike WriteColourLine, this writer does not interpret backticks; text holding codes would reach
// the caller with the codes visible.
TEST(ColourWalk, KitWriteLineSendsTextUnchanged) {
  MemEnv env;
  KitWriteLine(env, "`2raw");
  KitWriteLine(env);
  EXPECT_EQ(env.output, "`2raw\r\n\r\n");
}

// Pairs backticks with followers just as the colour writers do, so the result is the text those
// writers would show. A backtick at the very end has no follower and simply goes.
TEST(StripColour, RemovesEveryBacktickAndItsFollower) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"`2Hello `%World", "Hello World"},
      {"no codes here", "no codes here"},
      {"``5", "5"},
      {"a`zb", "ab"},
      {"end`", "end"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripColour(in), out) << in;
}

TEST(WrapColourText, CutsAtSpacesToTheWidthWithColourCodesTakingNoRoom) {
  struct Case {
    std::string text;
    size_t width;
    std::vector<std::string> lines;
  };
  // The space at a cut is dropped, and empty text still gives one empty line. At width 8, "one
  // two" and its space fill the line, so "three" moves down whole. "`2one `0two" is 11 bytes but
  // shows 7 characters, so it fits width 7. A word with no space to cut at is split hard at the
  // width.
  const std::vector<Case> cases = {
      {"", 10, {""}},
      {"short", 10, {"short"}},
      {"exactly 10", 10, {"exactly 10"}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 8, {"one two", "three"}},
      {"`2one `0two three", 7, {"`2one `0two", "three"}},  // codes take no room
      {"one `2two", 4, {"one", "`2two"}},                  // a code after the cut moves on
      {"abcdefghij xy", 4, {"abcd", "efgh", "ij", "xy"}},  // a word longer than a line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapColourText(c.text, c.width), c.lines) << c.text << " / " << c.width;
  }
  const std::string refusal =
      "Welkmore: Cannot find LORD's node file node1.dat, which says how the caller is connected.";
  const std::vector<std::string> lines = WrapColourText(refusal, 79);
  // Stops the test before the second line is indexed. Joining the two lines with one space must
  // give the text back, which proves that the cut loses nothing but that space.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0] + " " + lines[1], refusal);
  EXPECT_LE(lines[0].size(), 79u);
}

TEST(YesNoText, AnyNonZeroFlagIsYes) {
  EXPECT_EQ(YesNoText(0), "`0NO");
  for (int flag : {1, 5, 255, -1}) EXPECT_EQ(YesNoText(flag), "`0YES") << flag;
}

TEST(MorePause, PromptKeyBackspacesAndLineEnd) {
  // The second key, z, is there to show that the pause takes one key and leaves the rest for the
  // next reader.
  for (char key : {'\r', '\x1b', 'x'}) {
    MemEnv env(std::string(1, key) + "z");
    MorePause(env);
    // "<MORE>" shows six characters, since the {n} marks are colour changes, so six backspaces
    // bring the cursor back to its first column.
    EXPECT_EQ(env.output, "{10}<{2}MORE{10}>\b\b\b\b\b\b\r\n");
    EXPECT_EQ(env.KitReadKey(), 'z') << "exactly one key is taken";
  }
  MemEnv local;
  // The local pause takes its key from the console's own queue and writes only there, with the two
  // colours exchanged.
  local.local_keys = "q";
  LocalMorePause(local);
  EXPECT_EQ(local.local_output, "{2}<{10}MORE{2}>\b\b\b\b\b\b\r\n");
  EXPECT_EQ(local.output, "");
}

struct NumberCase {
  std::string typed;
  int16_t number;
  int32_t long_number;
};

TEST(NumberReaders, ReadTheLineAsANumber) {
  // Blanks may lead but not trail, one sign is allowed, and $ starts a hexadecimal number.
  // Whatever breaks these rules reads as 0, so a caller cannot tell a bad entry from a typed 0.
  // The two readers differ only in range: 32768 is too big for 16 bits and gives 0, but fits the
  // long number.
  const std::vector<NumberCase> cases = {
      {"42", 42, 42},
      {"12a", 0, 0},
      {"", 0, 0},
      {"  -5", -5, -5},
      {"+7", 7, 7},
      {"-", 0, 0},
      {"$1F", 31, 31},
      {"$1G", 0, 0},
      {"1F", 0, 0},
      {"5 ", 0, 0},
      // A value that does not fit the field is no amount at all, never its
      // low bits: "65546" would be 10.
      {"65546", 0, 65546},
      {"70000", 0, 70000},
      {"65535", 0, 65535},
      {"32767", 32767, 32767},
      {"32768", 0, 32768},
      {"-32768", -32768, -32768},
      {"-32769", 0, -32769},
      {"2147483647", 0, 2147483647},
      {"-2147483648", 0, -2147483647 - 1},
      {"3000000000", 0, 0},
      {"99999999999999999999", 0, 0},
      // 2^64 + 5: must not wrap round to 5.
      {"18446744073709551621", 0, 0},
      {"$10000000000000005", 0, 0},
  };
  for (const NumberCase& c : cases) {
    // Each reader needs its own terminal, because reading a line uses up its keys.
    MemEnv short_env(c.typed + "\r");
    EXPECT_EQ(KitReadNumber(short_env), c.number) << "\"" << c.typed << "\"";
    MemEnv long_env(c.typed + "\r");
    EXPECT_EQ(KitReadLongNumber(long_env), c.long_number) << "\"" << c.typed << "\"";
  }
}

// The result is 64 bits wide, so 3000000000 is kept where both keyboard readers give 0, and a $
// makes the text invalid instead of hexadecimal.
TEST(NumberReaders, ParseDecimalTakesDecimalDigitsOnly) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {" 42", 42}, {"-7", -7}, {"4x", 0}, {"", 0}, {"-", 0}, {"$1F", 0}, {"3000000000", 3000000000},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimal(text), value) << text;
}

// What a terminal shows of an echo on one line: BS steps back, every other
// byte is written at the cursor; the line end and trailing blanks are no text.
std::string Shown(const std::string& echo) {
  std::string line;
  size_t cursor = 0;
  for (char c : echo) {
    if (c == '\r' || c == '\n') continue;
    if (c == '\b') {
      // Stepping back erases nothing, as on a real terminal. After "ab", the echo "\b \b" moves
      // onto the b, overwrites it with a blank and moves back, leaving "a" and a blank that is
      // trimmed at the end.
      if (cursor > 0) --cursor;
      continue;
    }
    // The cursor never passes the end of the line, as it moves right only after a write, so the
    // index in the other branch is valid.
    if (cursor == line.size()) {
      line.push_back(c);
    } else {
      line[cursor] = c;
    }
    ++cursor;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Typed bytes as a terminal sends them, the field's length, and what the
// editor echoes and returns: the screen always shows what is stored.
TEST(LineEditor, ALineShowsExactlyWhatItStores) {
  // The editor has no cursor movement: Left is discarded, so in the case using it the Backspace
  // removes the B at the end, and Z gives "AZ".
  const std::string left = "\x1b[D";
  struct Case {
    const char* what;
    std::string typed;
    size_t length;
    std::string echo;
    std::string stored;
  };
  // At a full field further characters are neither echoed nor stored, but Backspace still works:
  // of 31 x the last is ignored, Backspace removes the 30th and Z takes its place, giving 29 x and
  // Z. Backspace on an empty line echoes nothing, or it would eat into the prompt. Some literals
  // are split so that a following "b" is not read as part of a hex escape.
  const std::vector<Case> cases = {
      {"plain", "abc\r", 255, "abc\r\n", "abc"},
      {"AB, Left, Backspace, Z", "AB" + left + "\bZ\r", 30, "AB\b \bZ\r\n", "AZ"},
      {"40 characters at a 30-character field", std::string(40, 'x') + "\r", 30,
       std::string(30, 'x') + "\r\n", std::string(30, 'x')},
      {"a full field, Backspace, one more", std::string(31, 'x') + "\bZ\r", 30,
       std::string(30, 'x') + "\b \bZ\r\n", std::string(29, 'x') + "Z"},
      {"TAB is neither shown nor kept", "a\tb\r", 30, "ab\r\n", "ab"},
      {"Ctrl-A and BEL are neither shown nor kept", "a\x01\x07" "b\r", 30, "ab\r\n", "ab"},
      {"ESC is neither shown nor kept", "a\x1b" "b\r", 30, "ab\r\n", "ab"},
      {"arrow and function keys", "a\x1b[A\x1b[15~\x1bOPb\r", 30, "ab\r\n", "ab"},
      {"e acute typed in UTF-8 is CP437's", "caf\xc3\xa9\r", 30, "caf\x82\r\n", "caf\x82"},
      {"a UTF-8 character CP437 lacks is dropped", "x\xe2\x82\xacy\r", 30, "xy\r\n", "xy"},
      {"a CP437 byte stays", "\x82t\xe9\r", 30, "\x82t\xe9\r\n", "\x82t\xe9"},
      {"DEL as backspace", "ab\x7f\r", 30, "ab\b \b\r\n", "a"},
      {"backspace on an empty line", "\ba\r", 30, "a\r\n", "a"},
      {"Enter as CR LF", "ab\r\n", 30, "ab\r\n", "ab"},
      {"Enter as LF", "ab\n", 30, "ab\r\n", "ab"},
      {"empty line", "\r", 30, "\r\n", ""},
  };
  for (const Case& c : cases) {
    MemEnv env(c.typed);
    EXPECT_EQ(KitReadLine(env, c.length), c.stored) << c.what;
    EXPECT_EQ(env.output, c.echo) << c.what;
    // Shown trims trailing blanks, so a new case whose stored text ends in a blank would fail here
    // even with a correct echo.
    EXPECT_EQ(Shown(env.output), c.stored) << c.what;
  }
}

TEST(LineEditor, TypedAheadAnswersKeepTheirOwnFieldsLength) {
  // What follows the semicolon must be held uncut until the next call gives its own length: the
  // first field allows 255 characters, the second keeps 30 of the 40.
  MemEnv env("ab;" + std::string(40, 'y') + "\r");
  EXPECT_EQ(KitReadLine(env), "ab");
  EXPECT_EQ(KitReadLine(env, 30), std::string(30, 'y'));
}

TEST(LineEditor, SemicolonKeepsTypeAheadAnswers) {
  MemEnv env("a;b;c\r");
  EXPECT_EQ(KitReadLine(env), "a");
  // The first call has already read up to Enter, so the later answers come from the kept text and
  // this count must stay the same.
  int keys_after_first = env.keys_read;
  EXPECT_EQ(KitReadLine(env), "b");
  EXPECT_EQ(KitReadLine(env), "c");
  EXPECT_EQ(env.keys_read, keys_after_first) << "type-ahead answers take no keys";
  EXPECT_TRUE(env.TypeAhead().empty());
}

TEST(LineEditor, StopsTakingCharactersAt255) {
  // The 45 characters past the default limit still have to be read and thrown away, or the Enter
  // behind them would never be reached.
  MemEnv env(std::string(300, 'x') + "\r");
  EXPECT_EQ(KitReadLine(env), std::string(255, 'x'));
}

TEST(LineEditor, CarrierLossWhileTypingEndsTheProgram) {
  // With no Enter the keys run out in mid-line, which the scripted terminal treats as a lost
  // caller. The exception must pass through the editor, so the half-typed "ab" is never returned
  // as an answer.
  MemEnv env("ab");
  EXPECT_THROW(KitReadLine(env), ProgramEnd);
}

}  // namespace
}  // namespace welk
