// Placeholder until this place is built.
#include "game/statistics_shop.h"

namespace welk {

void StatisticsShop(Game&) {}

void ShowPlayerStats(Game&, int16_t) {}

void ShowWelkmoreStats(Game&) {}

void ShowVillageStats(Game&) {}

}  // namespace welk
