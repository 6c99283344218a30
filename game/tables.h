// The three player tables and the name lookup.
//
// The tables are loaded once at start-up and never reloaded; places read
// them for lists, lookups and statistics. PickPlayer is the one way a caller
// names another player: type the beginning of a name, then confirm one offered
// player after another.
#ifndef WELKMORE_GAME_TABLES_H_
#define WELKMORE_GAME_TABLES_H_

#include <cstdint>
#include <string_view>

#include "game/game.h"

namespace welk {

// Fills host_table from player.dat, resident_table from wplayer.dat and
// house_table from houses.dat (each up to its size or the end of its file)
// and host_count, showing a progress line before each.
void LoadTables(Game& game);

// `name` begins with `typed`, letters a-z compared without regard to case.
bool NameBeginsWith(std::string_view name, std::string_view typed);

// Reads a (partial) name and offers each matching player but the caller in
// number order until one is answered Y. A name matches when it begins with
// the typed letters as stored or with its colour codes removed. Returns that
// player number, or -1. The calling place writes its own prompt first.
int16_t PickPlayer(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_TABLES_H_
