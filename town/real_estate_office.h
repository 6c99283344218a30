// The real estate office: selling the house back and re-modelling it into
// another type; and the price list of the house types, which the Model
// cottage shows too.
//
// Both deals are one move on the disk's current records (town_records.h):
// the amounts are checked against what the disk holds when the deal is
// made, and the caller's records (and the spouse's copy of a shared house)
// are written at once, so a kill can neither leave a house that was not paid
// for nor pay out a safe twice. The tables of the start of the visit stay
// as they were.
#ifndef WELKMORE_TOWN_REAL_ESTATE_OFFICE_H_
#define WELKMORE_TOWN_REAL_ESTATE_OFFICE_H_

#include <string>
#include <string_view>

#include "game/game.h"

namespace welk {

// The office; always returns to Main Street.
void RealEstateOffice(Game& game);

// The price list and each type's details, until the caller cancels.
void HousePriceList(Game& game);

// The available house types, one line each, with a pause after type 10.
void ShowHouseList(Game& game);

// The house type a typed number answer names, or -1 for a cancel: "N" and
// "n" cancel, text that is not wholly a decimal number (leading blanks and a
// sign allowed; the empty answer too) names type 0, a number outside 0..25
// cancels.
int HouseNumberAnswer(std::string_view answer);

// Type `type` (a HouseNumberAnswer, -1 for a cancel) is one the sysop sells:
// a house type that is not available is neither bought nor re-modelled into.
bool OnSale(const Game& game, int type);

// Asks the name of a new or re-modelled house; returns its first 30
// characters (an empty answer gives an empty name).
std::string AskHouseName(Game& game);

}  // namespace welk

#endif  // WELKMORE_TOWN_REAL_ESTATE_OFFICE_H_
