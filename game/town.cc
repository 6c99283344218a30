// Placeholder until Main Street is built.
#include "game/town.h"

namespace welk {

void EnterTown(Game&) {}

}  // namespace welk
