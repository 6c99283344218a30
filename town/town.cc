// The town's entry: Main Street with every place it leads to.
#include "town/town.h"

#include "town/main_street.h"

namespace welk {

void EnterTown(Game& game) { WalkIntoTown(game, TownPlaces()); }

}  // namespace welk
