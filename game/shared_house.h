// The house a married couple shares.
//
// Each spouse's resident record holds its own copy of the house's fields:
// house_name, safe_gold, safe_gems and the additions' flags. Both spouses,
// a thief and the day change may touch them from different nodes at once, so
// a change of the caller's copy reaches the spouse's copy in the same move
// (town_records.h), as the same change made to the disk's current value:
// moves of the safe are added (never below 0), a name or a flag is set. The
// spouse's other fields stay as they are on disk. So after any mix of moves
// by both spouses on two nodes both copies agree.
#ifndef WELKMORE_GAME_SHARED_HOUSE_H_
#define WELKMORE_GAME_SHARED_HOUSE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "common/records.h"
#include "game/game.h"
#include "game/town_records.h"

namespace welk {

// The player the caller is married to and shares the house with (0..149,
// not the caller), or -1 when there is none (unmarried, or married to LORD's
// own character).
int16_t SpouseNumber(const Game& game);

// One change the caller made to their own copy of the house.
struct HouseChange {
  std::optional<std::string> house_name;         // set
  int64_t safe_gold = 0;                         // added, never below 0
  int64_t safe_gems = 0;                         // added, never below 0
  uint8_t ResidentRecord::*addition = nullptr;   // set to 1
};

// The three kinds of change: a new name, a move of the safe (gold and gems
// added, negative for a withdrawal), an addition built.
HouseChange NameChange(const std::string& house_name);
HouseChange SafeMove(int64_t gold, int64_t gems);
HouseChange AdditionBuilt(uint8_t ResidentRecord::*addition);

// Gives the spouse's copy of the house `change`, inside the move `records`
// (which must hold wplayer.dat). Nothing happens without a spouse.
void UpdateSpouseRecord(Game& game, TownRecords& records, const HouseChange& change);

}  // namespace welk

#endif  // WELKMORE_GAME_SHARED_HOUSE_H_
