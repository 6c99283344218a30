// The town: where the run hands over to the places.
//
// WakeUp offers waking to a caller who went to sleep at home; EnterTown is
// Main Street and every place reached from it. Both return to the run, which
// then ends the program (exit code 0); any place may also end it at once by
// throwing ProgramEnd.
#ifndef WELKMORE_TOWN_TOWN_H_
#define WELKMORE_TOWN_TOWN_H_

#include "game/game.h"
#include "game/run.h"

namespace welk {

// Waking up at home; returns when the caller wakes or was not asleep.
void WakeUp(Game& game);

// Main Street and the places of the town; returns when the caller leaves.
void EnterTown(Game& game);

// The two as the run takes them.
inline constexpr TownDoors kTownDoors{WakeUp, EnterTown};

}  // namespace welk

#endif  // WELKMORE_TOWN_TOWN_H_
