// The town's places and waking at home plug in here; until they are built a
// visit ends right after the start-up checks.
#include "game/town.h"

namespace welk {

void WakeUp(Game&) {}

void EnterTown(Game&) {}

}  // namespace welk
