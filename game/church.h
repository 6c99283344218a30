// The Church of the Warrior: the priest (divorce, and a tale for those who
// know the word), the pew, the confessional and the way to the dark area.
#ifndef WELKMORE_GAME_CHURCH_H_
#define WELKMORE_GAME_CHURCH_H_

#include "game/game.h"

namespace welk {

// The church until the caller leaves; returns to Main Street.
void ChurchOfTheWarrior(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_CHURCH_H_
