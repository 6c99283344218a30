// The colour-code writers, the pause, YES/NO and the kit's line editor and
// number readers, all through the scripted terminal.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/memenv/memenv.h"

namespace welk {
namespace {

// Runs the text helpers against MemEnv, which feeds them scripted keys and records what they
// write. A colour change shows up in the record as its number in braces; text for both sides lands
// in output, text for the console alone in local_output. Most tests are tables whose cases get a
// new MemEnv, because the current colour, the unread keys and the type-ahead live in it and would
// carry over.
struct WalkCase {
  const char* what;
  std::vector<std::string> texts;  // written one after another
  bool line;                       // WriteColourLine instead of WriteColour
  std::string transcript;          // MemEnv starts in colour 7
};

TEST(ColourWalk, WritesPlainPartsAndSelectsColours) {
  // A backtick takes the character after it along, whether or not that names a colour. In "``5"
  // the second backtick is thus the void letter of the first and the 5 is plain text. A colour
  // already in force is not selected again: "`2a", "b", "`2c" gives one {2}.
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

TEST(ColourWalk, LocalWritersUseTheConsoleOnly) {
  MemEnv env;
  WriteLocal(env, "`2a`zb");
  WriteLocalLine(env, "`%c");
  // Without text it writes just the line end, hence the second "\r\n" expected below.
  WriteLocalLine(env);
  EXPECT_EQ(env.local_output, "{2}ab{15}c\r\n\r\n");
  EXPECT_EQ(env.output, "");
}

// The kit's writer does not look for colour codes, so a backtick reaches the output as a
// character.
TEST(ColourWalk, KitWriteLineSendsTextUnchanged) {
  MemEnv env;
  KitWriteLine(env, "`2raw");
  KitWriteLine(env);
  EXPECT_EQ(env.output, "`2raw\r\n\r\n");
}

TEST(StripColour, RemovesEveryBacktickAndItsFollower) {
  // Follows the same rule as the colour writers: the follower goes even when it is no colour code,
  // and a backtick at the end goes alone.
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

TEST(YesNoText, AnyNonZeroFlagIsYes) {
  // The answer carries its own colour code, so it has to go through a colour writer or StripColour
  // before it is shown.
  EXPECT_EQ(YesNoText(0), "`0NO");
  for (int flag : {1, 5, 255, -1}) EXPECT_EQ(YesNoText(flag), "`0YES") << flag;
}

TEST(MorePause, PromptKeyBackspacesAndLineEnd) {
  for (char key : {'\r', '\x1b', 'x'}) {
    MemEnv env(std::string(1, key) + "z");
    MorePause(env);
    // "<MORE>" fills six columns, as the colour marks take none, and six backspaces bring the
    // cursor back to its start before the line end.
    EXPECT_EQ(env.output, "{10}<{2}MORE{10}>\b\b\b\b\b\b\r\n");
    EXPECT_EQ(env.keys, "z") << "exactly one key is taken";
  }
  MemEnv local;
  // The local pause takes its key from local_keys, apart from the keys of the player's side, and
  // swaps the two colours.
  local.local_keys = "q";
  LocalMorePause(local);
  EXPECT_EQ(local.local_output, "{2}<{10}MORE{2}>\b\b\b\b\b\b\r\n");
  EXPECT_EQ(local.output, "");
}

// One typed line and what the 16-bit and the 32-bit reader make of it.
struct NumberCase {
  std::string typed;
  int16_t number;
  int32_t long_number;
};

TEST(NumberReaders, ReadTheLineAsANumber) {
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
    MemEnv short_env(c.typed + "\r");
    EXPECT_EQ(KitReadNumber(short_env), c.number) << "\"" << c.typed << "\"";
    // Reading uses up the keys, so the second reader needs the line typed again.
    MemEnv long_env(c.typed + "\r");
    EXPECT_EQ(KitReadLongNumber(long_env), c.long_number) << "\"" << c.typed << "\"";
  }
}

TEST(NumberReaders, ParseDecimalTakesDecimalDigitsOnly) {
  // Unlike the kit's readers it refuses "$", and its 64-bit result holds 3000000000, which the
  // long reader turns into 0.
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {" 42", 42}, {"-7", -7}, {"4x", 0}, {"", 0}, {"-", 0}, {"$1F", 0}, {"3000000000", 3000000000},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseDecimal(text), value) << text;
}

TEST(LineEditor, EditsEchoesAndEnds) {
  struct Case {
    const char* what;
    std::string keys;
    std::string line;
    std::string echo;
  };
  // Rubbing out a character echoes "\b \b": back, a blank over it, back again. On an empty line
  // nothing is echoed, so the cursor cannot run into the prompt. The ESC literal is split in two
  // because "\x1bb" would be read as one longer hexadecimal escape.
  const std::vector<Case> cases = {
      {"plain", "abc\r", "abc", "abc\r\n"},
      {"backspace", "ab\bc\r", "ac", "ab\b \bc\r\n"},
      {"DEL as backspace", "ab\x7f\r", "a", "ab\b \b\r\n"},
      {"backspace on an empty line", "\ba\r", "a", "a\r\n"},
      {"TAB is kept", "a\tb\r", "a\tb", "a\tb\r\n"},
      {"ESC is shown as a dot and not kept", "a\x1b" "b\r", "ab", "a.b\r\n"},
      {"empty line", "\r", "", "\r\n"},
  };
  for (const Case& c : cases) {
    MemEnv env(c.keys);
    EXPECT_EQ(KitReadLine(env), c.line) << c.what;
    EXPECT_EQ(env.output, c.echo) << c.what;
  }
}

TEST(LineEditor, SemicolonKeepsTypeAheadAnswers) {
  // The first read takes the keys up to Enter, returns "a" and keeps "b" and "c". There is no
  // second Enter, so a later read that asked for keys would run out of them.
  MemEnv env("a;b;c\r");
  EXPECT_EQ(KitReadLine(env), "a");
  int keys_after_first = env.keys_read;
  EXPECT_EQ(KitReadLine(env), "b");
  EXPECT_EQ(KitReadLine(env), "c");
  EXPECT_EQ(env.keys_read, keys_after_first) << "type-ahead answers take no keys";
  EXPECT_TRUE(env.TypeAhead().empty());
}

TEST(LineEditor, StopsTakingCharactersAt255) {
  // The 45 characters past the limit are dropped, and Enter still ends the line.
  MemEnv env(std::string(300, 'x') + "\r");
  EXPECT_EQ(KitReadLine(env), std::string(255, 'x'));
}

TEST(LineEditor, CarrierLossWhileTypingEndsTheProgram) {
  // No Enter follows: when the keys run out, the end must pass through the editor, and the
  // half-typed "ab" must not be returned as an answer.
  MemEnv env("ab");
  EXPECT_THROW(KitReadLine(env), ProgramEnd);
}

}  // namespace
}  // namespace welk
