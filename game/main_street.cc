// Placeholder until this place is built.
#include "game/main_street.h"
#include "common/env.h"

namespace welk {

[[noreturn]] void MainStreet(Game&) { throw ProgramEnd{0}; }

void FirstVisitStreet(Game&) { throw ProgramEnd{0}; }

}  // namespace welk
