// The caller's house at the start of a visit.
//
// Brings the caller's resident record up to date from the disk and from
// LORD's record (name, level), takes the house away from a resident whose
// marriage changed since the house was bought (paying out half its price and
// the two balances), and asks a caller whose house is still being built
// whether to come in anyway.
//
// The forced sale is one move of both files (town_records.h) on the values
// on disk at that moment, stored before its last pause. A former spouse's
// record that still holds a copy of the house (shared_house.h) gives up the
// gold and gems the sale paid out of the safe, so a divorced couple's safe
// is paid once, whichever of the two comes first.
#ifndef WELKMORE_GAME_HOUSE_STATUS_H_
#define WELKMORE_GAME_HOUSE_STATUS_H_

#include <cstdint>

#include "game/game.h"

namespace welk {

// What a forced sale pays: half the house's cost (halves away from zero; 0
// for a house type without an entry) plus the safe and the bank balance, or
// only the half when that sum, in 32-bit arithmetic, is 0 or less.
int32_t ForcedSalePayout(const HouseTable& houses, const ResidentRecord& resident);

// Runs the check; ends the program (exit code 0) when the caller declines to
// enter while the house is in production.
void HouseStatusCheck(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_HOUSE_STATUS_H_
