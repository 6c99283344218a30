// Sleeping at home instead of at LORD's inn, and waking up the next visit.
// LORD learns where the player is from its away file "OUT." + player
// number, whose second line is the command that starts the module.
#ifndef WELKMORE_GAME_SLEEP_AT_HOME_H_
#define WELKMORE_GAME_SLEEP_AT_HOME_H_

#include "game/game.h"

namespace welk {

// Goes to sleep in the house; never returns (ends the program with
// ProgramEnd{0}).
[[noreturn]] void GoToSleep(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_SLEEP_AT_HOME_H_
