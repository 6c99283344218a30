// The statistics shop and the three report screens it sells, which the
// surveillance room of the additions shows too. Every report is computed
// from the tables loaded at start-up and reads no file. A fee is one move on
// the caller's gold as it is on disk (a fee the disk's gold does not cover is
// refused); it is the only change the shop makes, and the caller's row of
// the host table follows it.
#ifndef WELKMORE_GAME_STATISTICS_SHOP_H_
#define WELKMORE_GAME_STATISTICS_SHOP_H_

#include "game/game.h"

namespace welk {

// The shop until the caller leaves; returns to Main Street.
void StatisticsShop(Game& game);

// The statistics sheet of player p (a row of host_table, 0..149; another
// number raises an internal error); ends with a pause.
void ShowPlayerStats(Game& game, int16_t p);

// The report on Welkmore's houses, safes, bank and additions; ends with a
// pause.
void ShowWelkmoreStats(Game& game);

// The report on LORD's village; ends with a pause.
void ShowVillageStats(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_STATISTICS_SHOP_H_
