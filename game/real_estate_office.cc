// Placeholder until this place is built.
#include "game/real_estate_office.h"

namespace welk {

void RealEstateOffice(Game&) {}

void HousePriceList(Game&) {}

void ShowHouseList(Game&) {}

}  // namespace welk
