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
//
// A marriage that ends in LORD (a divorce) leaves both copies in place until
// each former spouse's next start, when the house status check sells that
// spouse's copy (house_status.h). Until then the two copies still hold one
// house: a move of either copy reaches the other, and the first forced sale
// takes what it paid out of the other copy, so the safe is paid once.
#ifndef WELKMORE_GAME_SHARED_HOUSE_H_
#define WELKMORE_GAME_SHARED_HOUSE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "store/records.h"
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

// The former spouse whose resident record still holds a copy of `owner`'s
// house after their marriage ended in LORD: the two resident records name
// each other as the spouse on record and both own a house. -1 when there is
// none. Inside a move holding wplayer.dat.
int16_t FormerSpouseCopy(TownRecords& records, int16_t owner);

// Makes `change` to one copy of a house, as the same change made to its
// current values.
void ChangeHouseCopy(ResidentRecord& copy, const HouseChange& change);

// A sold house's safe gems put into the seller's pocket, when the pocket
// then holds 1 to 32,767 gems; otherwise the pocket stays as it was and the
// gems are lost (the office's sale and the forced sale alike).
void PocketSafeGems(HostPlayer& seller, int16_t safe_gems);

// Gives the other copy of the caller's house `change`, inside the move
// `records` (which must hold wplayer.dat): the spouse's, or while the
// marriage has ended and the forced sale is still to come, the former
// spouse's. Nothing happens when there is no other copy: no such player, or
// one whose record owns no house (a spouse who sold at the office).
void UpdateSpouseRecord(Game& game, TownRecords& records, const HouseChange& change);

}  // namespace welk

#endif  // WELKMORE_GAME_SHARED_HOUSE_H_
