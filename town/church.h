// The Church of the Warrior: the priest (divorce, and a tale for those who
// know the word), the pew, the confessional and the way to the dark area.
// Each is once a day. The divorce is one move of player.dat on the records
// as they are on disk: the fee, the caller's and the former spouse's
// marriages end together or not at all, and only a player spouse (not
// LORD's own character) can be divorced. The pew's and confessional's
// rewards stay in memory for the exit to store.
#ifndef WELKMORE_TOWN_CHURCH_H_
#define WELKMORE_TOWN_CHURCH_H_

#include "game/game.h"

namespace welk {

// The church until the caller leaves; returns to Main Street.
void ChurchOfTheWarrior(Game& game);

}  // namespace welk

#endif  // WELKMORE_TOWN_CHURCH_H_
