// The statistics shop and the three report screens it sells, which the
// surveillance room of the additions shows too. Every report is computed
// from the tables loaded at start-up.
#ifndef WELKMORE_GAME_STATISTICS_SHOP_H_
#define WELKMORE_GAME_STATISTICS_SHOP_H_

#include "game/game.h"

namespace welk {

// The shop until the caller leaves; returns to Main Street.
void StatisticsShop(Game& game);

// The statistics sheet of player p (a row of host_table); ends with a pause.
void ShowPlayerStats(Game& game, int16_t p);

// The report on Welkmore's houses, safes, bank and additions; ends with a
// pause.
void ShowWelkmoreStats(Game& game);

// The report on LORD's village; ends with a pause.
void ShowVillageStats(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_STATISTICS_SHOP_H_
