// The screen conventions every place of the town shares.
//
// A place's screen opens with ShowHeader: a cleared screen, two empty lines,
// the title and a rule of 31 characters. A one-key prompt is written without
// a line end; the key read is taken in upper case, a key the prompt does not
// know becomes the prompt's default (or its leave key), and the resulting
// letter is echoed as a line of its own. Cursor and function keys are no
// keys at all (key_input.h): they never answer a prompt.
#ifndef WELKMORE_GAME_SCREEN_H_
#define WELKMORE_GAME_SCREEN_H_

#include <string_view>

#include "kit/env.h"

namespace welk {

// The rule under a title: "`2-`0=" fifteen times, then the line "`2-".
void WriteHeaderRule(Env& env);

// Clears the screen, writes two empty lines, `title` as a line and the rule.
void ShowHeader(Env& env, std::string_view title);

// `key` in upper case (letters a-z only; every other key as it is).
char UpperKey(char key);

// Writes `prompt` (no line end), reads one key and takes its upper case; a
// key that is not in `accepted` becomes `otherwise`. Echoes the resulting
// key as a line and returns it.
char AskKey(Env& env, std::string_view prompt, std::string_view accepted, char otherwise);

// Echoes `key` as a line of its own.
void EchoKey(Env& env, char key);

}  // namespace welk

#endif  // WELKMORE_GAME_SCREEN_H_
