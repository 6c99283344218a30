// The Model cottage, where a newcomer buys a first house: the sales
// associate's menu, the buy dialogue and the purchase.
#ifndef WELKMORE_GAME_MODEL_COTTAGE_H_
#define WELKMORE_GAME_MODEL_COTTAGE_H_

#include "game/game.h"

namespace welk {

// Returns when the buy dialogue is left by an unlisted key; every other exit
// (leaving, or a purchase) ends the program with ProgramEnd{0}.
void ModelCottage(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_MODEL_COTTAGE_H_
