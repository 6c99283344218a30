// The additions of a house: building the eight of them and using the ones
// built, and the manual that describes them.
//
// Building pays the gold on hand as it is on disk and sets the addition in
// the caller's record and, for a caller married to a player, in the spouse's
// copy of the house, all in one move; the spouse is then told by mail. The
// horse's trip into or out of the garage is one move over both files, so a
// horse is never in the garage and ridden at once. Every other use changes
// only the caller's own records in memory (the exit write-back stores them)
// and never takes a field past its range: points stop at 255, forest fights
// at 0 (a use that costs one is refused without one) and at 32,767.
#ifndef WELKMORE_TOWN_ADDITIONS_H_
#define WELKMORE_TOWN_ADDITIONS_H_

#include "game/game.h"

namespace welk {

// The additions menu until the caller returns to the house. The caller owns
// a house; game.house is its type and decides which additions are listed
// and built. A key 1 to 8 uses its addition when it is built (even one the
// type does not list), builds it when the type allows it, and is otherwise
// an unlisted key.
void AdditionsMenu(Game& game);

// The two pages of the additions manual, each ending with a pause.
void AdditionsManual(Game& game);

}  // namespace welk

#endif  // WELKMORE_TOWN_ADDITIONS_H_
