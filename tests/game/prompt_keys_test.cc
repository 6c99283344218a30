// One-key prompts as a caller's terminal types at them: what is echoed and
// what the prompt answers.
#include "game/screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/memenv/memenv.h"

namespace welk {
namespace {

// An escape sequence for a cursor or function key is passed over without echo and without being
// counted, so Up followed by y echoes just Y and leaves keys_read at 1. A key the prompt doesn't
// offer falls back to N, as Enter does.
TEST(PromptKeys, CursorAndFunctionKeysAreNoAnswerAndEnterTakesTheDefault) {
  struct Case {
    const char* what;
    std::string typed;
    char answer;
    std::string echo;
    int keys_read;
  };
  const std::vector<Case> cases = {
      {"Up, then y", "\x1b[Ay", 'Y', "Y\r\n", 1},
      {"Down, then Enter takes the default", "\x1b[B\r", 'N', "N\r\n", 1},
      {"F1 (SS3), F5 and Page Down, then n", "\x1bOP\x1b[15~\x1b[6~n", 'N', "N\r\n", 1},
      {"Enter takes the default", "\r", 'N', "N\r\n", 1},
      {"Enter as CR LF is one key", "\r\ny", 'N', "N\r\n", 1},
      {"an unknown key takes the default", "x", 'N', "N\r\n", 1},
      {"Escape is a key: the default", "\x1b", 'N', "N\r\n", 1},
      {"e acute in UTF-8 is one key: the default", "\xc3\xa9y", 'N', "N\r\n", 1},
  };
  for (const Case& c : cases) {
    MemEnv env(c.typed);
    EXPECT_EQ(AskKey(env, "Pay? ", "Y", 'N'), c.answer) << c.what;
    EXPECT_EQ(env.output, "Pay? " + c.echo) << c.what;
    // For the input CR LF y the prompt answers N on Enter and returns, so the y behind it stays
    // unread and the count is 1.
    EXPECT_EQ(env.keys_read, c.keys_read) << c.what;
  }
}

TEST(PromptKeys, OnlyArrowKeysLeaveThePromptWaiting) {
  MemEnv env("\x1b[A\x1b[B\x1b[C\x1b[D");
  EXPECT_THROW(AskKey(env, "Pay? ", "Y", 'N'), ProgramEnd) << "no answer: the end of input comes first";
  // The prompt text is out before the input ends, and the four arrows add neither an echo nor a
  // counted key.
  EXPECT_EQ(env.output, "Pay? ");
  EXPECT_EQ(env.keys_read, 0);
}

}  // namespace
}  // namespace welk
