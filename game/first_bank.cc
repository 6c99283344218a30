// Placeholder until this place is built.
#include "game/first_bank.h"

namespace welk {

void FirstBank(Game&) {}

}  // namespace welk
