// Placeholder until this place is built.
#include "game/additions.h"

namespace welk {

void AdditionsMenu(Game&) {}

void AdditionsManual(Game&) {}

}  // namespace welk
