// Sleeping at home instead of at LORD's inn, and waking up the next visit.
// LORD learns where the player is from its away file "OUT." + player
// number in its own directory, whose second line is the command that starts
// the module; for LORD's player 0 the node marker "NODEON." + node goes too.
// The caller's at_home flag is on disk before the away file is written.
// WakeUp (declared in town.h) lives here as well.
#ifndef WELKMORE_TOWN_SLEEP_AT_HOME_H_
#define WELKMORE_TOWN_SLEEP_AT_HOME_H_

#include "game/game.h"

namespace welk {

// Goes to sleep in the house: at_home set and stored, the away file written,
// the spouse mailed. Never returns (ends the program with ProgramEnd{0}).
[[noreturn]] void GoToSleep(Game& game);

}  // namespace welk

#endif  // WELKMORE_TOWN_SLEEP_AT_HOME_H_
