// Placeholder until this place is built.
#include "game/sleep_at_home.h"
#include "common/env.h"
#include "game/town.h"

namespace welk {

[[noreturn]] void GoToSleep(Game&) { throw ProgramEnd{0}; }

void WakeUp(Game&) {}

}  // namespace welk
