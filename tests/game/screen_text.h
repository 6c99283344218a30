// Helpers for the tests of the town's screens: the bytes a screen's own
// quoted texts give on a fresh scripted terminal (so a screen is compared
// with its texts, colour codes included), and the start-up tables loaded
// without a word on the terminal.
#ifndef WELKMORE_TESTS_GAME_SCREEN_TEXT_H_
#define WELKMORE_TESTS_GAME_SCREEN_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "helpers/memenv/memenv.h"

namespace welk {

// A pause as it reaches the caller, given as one line of Rendered.
inline constexpr std::string_view kPauseLine = "`0<`2MORE`0>\b\b\b\b\b\b";
// The clear screen, given as one entry of Rendered.
inline constexpr std::string_view kClearScreen = "{CLS}";

// What a fresh MemEnv's transcript holds after each entry of `lines` was
// written as a line (kClearScreen clears the screen instead).
std::string Rendered(const std::vector<std::string>& lines);

// `text` `times` times over.
std::string Repeated(std::string_view text, int times);

// The host and resident tables and host_count of `game` filled from its
// files as the start-up fills them, without writing to the terminal (whose
// colour a Rendered comparison starts from).
void LoadTablesQuietly(Game& game);

}  // namespace welk

#endif  // WELKMORE_TESTS_GAME_SCREEN_TEXT_H_
