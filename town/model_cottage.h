// The Model cottage, where a newcomer buys a first house: the sales
// associate's menu, the buy dialogue and the purchase.
//
// The purchase is one move on the disk's current records (town_records.h):
// the price is checked against the gold the disk holds when it is paid, and
// the caller's gold and house (and, for a house shared with a spouse, the
// spouse's record) are written at once, so a kill can never leave a house
// that was not paid for.
#ifndef WELKMORE_TOWN_MODEL_COTTAGE_H_
#define WELKMORE_TOWN_MODEL_COTTAGE_H_

#include "game/game.h"

namespace welk {

// Returns when the buy dialogue is left by an unlisted key; every other exit
// (leaving, or a purchase) ends the program with ProgramEnd{0}.
void ModelCottage(Game& game);

}  // namespace welk

#endif  // WELKMORE_TOWN_MODEL_COTTAGE_H_
