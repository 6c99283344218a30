// The First Bank of Welkmore: the teller, deposits and withdrawals of the
// caller's own interest-bearing account.
#ifndef WELKMORE_TOWN_FIRST_BANK_H_
#define WELKMORE_TOWN_FIRST_BANK_H_

#include "game/game.h"

namespace welk {

// The teller's screen until the caller leaves; returns to Main Street. A
// caller who no longer owns a house (sold on this visit) is turned away.
void FirstBank(Game& game);

}  // namespace welk

#endif  // WELKMORE_TOWN_FIRST_BANK_H_
