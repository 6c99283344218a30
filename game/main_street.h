// Main Street, the hub of the town, and the first-visit street a caller
// without a house sees instead. Every way out of either ends the visit.
#ifndef WELKMORE_GAME_MAIN_STREET_H_
#define WELKMORE_GAME_MAIN_STREET_H_

#include "game/game.h"

namespace welk {

// The resident Main Street; never returns (every exit ends the program with
// ProgramEnd{0}). Each place it leads to returns to it.
[[noreturn]] void MainStreet(Game& game);

// The street a caller without a house sees, with the way to the Model
// cottage. Returns only when the cottage's buy dialogue is left without a
// purchase by an unlisted key (the visit then ends through EnterTown);
// every other exit ends the program with ProgramEnd{0}.
void FirstVisitStreet(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_MAIN_STREET_H_
