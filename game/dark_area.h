// The dark area behind the church's altar, where a hooded man sells crimes
// against other residents: a kidnapped child, half of a safe's gold, and
// throwing a sleeper out of their house.
#ifndef WELKMORE_GAME_DARK_AREA_H_
#define WELKMORE_GAME_DARK_AREA_H_

#include "game/game.h"

namespace welk {

// Once a day; returns to the church.
void DarkArea(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_DARK_AREA_H_
