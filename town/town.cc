#include "game/town.h"

#include "game/main_street.h"

namespace welk {

void EnterTown(Game& game) { WalkIntoTown(game, TownPlaces()); }

}  // namespace welk
