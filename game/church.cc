// Placeholder until this place is built.
#include "game/church.h"

namespace welk {

void ChurchOfTheWarrior(Game&) {}

}  // namespace welk
