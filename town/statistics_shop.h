// The statistics shop and the three report screens it sells, which the
// surveillance room of the additions shows too. Every report is computed
// from the tables loaded at start-up and reads no file. A fee is one move on
// the caller's gold as it is on disk (a fee the disk's gold does not cover is
// refused); it is the only change the shop makes. The caller's own sheet
// shows the gold on hand as the visit holds it now.
#ifndef WELKMORE_TOWN_STATISTICS_SHOP_H_
#define WELKMORE_TOWN_STATISTICS_SHOP_H_

#include "kit/env.h"
#include "game/game.h"

namespace welk {

// The shop until the caller leaves; returns to Main Street.
void StatisticsShop(Game& game);

// The statistics sheet of player p (a row of host_table, 0..149; another
// number raises an internal error); for the caller the gold on hand is the
// visit's own. Ends with a pause.
void ShowPlayerStats(Game& game, int16_t p);

// The report on Welkmore's houses, safes, bank and additions, a couple's
// shared house (and its safe) counted once; ends with a pause.
void ShowWelkmoreStats(Game& game);

// The report on LORD's village, counting only rows that hold a player and,
// as married, only couples whose records name each other; ends with a pause.
void ShowVillageStats(Game& game);

// The two lines of the four statistics on offer (Y, S, L, V), which the
// shop and the surveillance room both show.
void WriteStatisticsChoices(Env& env);

// The prompt "What is your Wish? [R]:", one key, echoed in upper case, and an
// empty line; returns the key in upper case.
char AskWish(Env& env);

}  // namespace welk

#endif  // WELKMORE_TOWN_STATISTICS_SHOP_H_
