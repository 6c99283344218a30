// The additions of a house: building the eight of them and using the ones
// built, and the manual that describes them.
#ifndef WELKMORE_GAME_ADDITIONS_H_
#define WELKMORE_GAME_ADDITIONS_H_

#include "game/game.h"

namespace welk {

// The additions menu until the caller returns to the house.
void AdditionsMenu(Game& game);

// The two pages of the additions manual.
void AdditionsManual(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_ADDITIONS_H_
