// The house menu: renaming the house, the safe's gold and gems, the way to
// the additions and to sleep. The two gold operations serve the First Bank
// too (place 2).
#ifndef WELKMORE_GAME_HOUSE_MENU_H_
#define WELKMORE_GAME_HOUSE_MENU_H_

#include "game/game.h"

namespace welk {

// Where gold is kept: the house safe (shared with a spouse) or the caller's
// own account at the First Bank.
enum class GoldPlace { kSafe = 1, kBank = 2 };

// The menu until the caller leaves the house (at_home is then 0) or goes to
// sleep (which ends the program).
void HouseMenu(Game& game);

void RenameHouse(Game& game);
void TakeGems(Game& game);
void LeaveGems(Game& game);
void WithdrawGold(Game& game, GoldPlace place);
void DepositGold(Game& game, GoldPlace place);

}  // namespace welk

#endif  // WELKMORE_GAME_HOUSE_MENU_H_
