// Placeholder until this place is built.
#include "game/law_center.h"

namespace welk {

void LawCenter(Game&) {}

}  // namespace welk
