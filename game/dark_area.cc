// Placeholder until this place is built.
#include "game/dark_area.h"

namespace welk {

void DarkArea(Game&) {}

}  // namespace welk
