// The house menu: renaming the house, the safe's gold and gems, the way to
// the additions and to sleep. The two gold operations serve the First Bank
// too (place 2).
//
// Every move of gold or gems is made at once on disk as one move of both
// files (town_records.h), checked against the balance and the pockets as they
// are on disk at that moment, so a theft or a spouse's move made meanwhile on
// another node is never undone and no gold or gem is counted twice. A move of
// the safe gives the spouse's copy of the house the same move and mails the
// spouse; the bank account is the caller's alone (no spouse, no mail).
// Nothing moves past a field's range: a take that the pocket could not hold
// is refused, a safe total that its field could not hold is dropped without
// a word.
#ifndef WELKMORE_TOWN_HOUSE_MENU_H_
#define WELKMORE_TOWN_HOUSE_MENU_H_

#include "game/game.h"

namespace welk {

// Where gold is kept: the house safe (shared with a spouse) or the caller's
// own account at the First Bank.
enum class GoldPlace { kSafe = 1, kBank = 2 };

// The menu until the caller leaves the house (at_home is then 0) or goes to
// sleep (which ends the program).
void HouseMenu(Game& game);

// Asks for a new name and keeps its first 30 characters. With a spouse, both
// copies of the name are written at once and the spouse is mailed; an
// unmarried caller's name stays in memory for the exit's store.
void RenameHouse(Game& game);

// Gems from the safe to the pocket; 1 means all, 0 moves nothing.
void TakeGems(Game& game);
// Gems from the pocket to the safe, within the house type's capacity; 1 means
// all on hand, 0 moves nothing.
void LeaveGems(Game& game);
// Gold from the safe or the account to the pocket; 1 means the whole balance.
void WithdrawGold(Game& game, GoldPlace place);
// Gold from the pocket to the safe (within its capacity) or the account (up
// to the bank's 2 billion limit); 1 means all gold on hand.
void DepositGold(Game& game, GoldPlace place);

}  // namespace welk

#endif  // WELKMORE_TOWN_HOUSE_MENU_H_
