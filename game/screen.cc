/*
 * Stateless helpers that write a screen's title block and turn one key press into an answer.
 */
#include "game/screen.h"

#include <string>

#include "kit/text.h"

namespace welk {

void WriteHeaderRule(Env& env) {
  for (int i = 0; i < 15; ++i) WriteColour(env, "`2-`0=");
  // Closes the row: 15 pairs and this dash make 31 columns.
  WriteColourLine(env, "`2-");
}

void ShowHeader(Env& env, std::string_view title) {
  env.KitClearScreen();
  KitWriteLine(env);
  KitWriteLine(env);
  WriteColourLine(env, title);
  WriteHeaderRule(env);
}

char UpperKey(char key) { return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key; }

char AskKey(Env& env, std::string_view prompt, std::string_view accepted, char otherwise) {
  WriteColour(env, prompt);
  char key = UpperKey(env.KitReadKey());
  // The key is already upper case here, so a lower-case letter in `accepted` never matches;
  // `otherwise` is returned as given.
  if (accepted.find(key) == std::string_view::npos) key = otherwise;
  EchoKey(env, key);
  return key;
}

void EchoKey(Env& env, char key) { KitWriteLine(env, std::string(1, key)); }

}  // namespace welk
