// The real estate office: selling the house back and re-modelling it into
// another type; and the price list of the house types, which the Model
// cottage shows too.
#ifndef WELKMORE_GAME_REAL_ESTATE_OFFICE_H_
#define WELKMORE_GAME_REAL_ESTATE_OFFICE_H_

#include "game/game.h"

namespace welk {

// The office; always returns to Main Street.
void RealEstateOffice(Game& game);

// The price list and each type's details, until the caller cancels.
void HousePriceList(Game& game);

// The available house types, one line each, with a pause after type 10.
void ShowHouseList(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_REAL_ESTATE_OFFICE_H_
