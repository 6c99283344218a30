// The three player tables and the name lookup.
//
// The tables are loaded once at start-up and never reloaded; places read
// them for lists, lookups and statistics. PickPlayer is the one way a caller
// names another player: type the beginning of a name, then confirm one offered
// player after another.
#ifndef WELKMORE_GAME_TABLES_H_
#define WELKMORE_GAME_TABLES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"

namespace welk {

// Fills host_table from player.dat, resident_table from wplayer.dat and
// house_table from houses.dat (each up to its size or the end of its file)
// and host_count, showing a progress line before each.
void LoadTables(Game& game);

// The three tables as the files hold them now: `host_file` (LORD's
// player.dat), wplayer.dat and houses.dat of `module_dir`, each read under
// its lock without a progress line. A missing file raises an internal error
// (2) naming it; it is no end of the run.
void ReadTables(Env& env, const std::string& host_file, const std::string& module_dir, HostTable* hosts,
                ResidentTable* residents, HouseTable* houses);

// One criminal of the Most Wanted Poster.
struct WantedEntry {
  int16_t player;
  int16_t crimes;
};

// The Most Wanted Poster's list, as the Law Center shows it and the
// bulletins publish it: every player with crimes above 0 and a LORD player
// to name, in player-number order.
std::vector<WantedEntry> MostWanted(const HostTable& hosts, const ResidentTable& residents);

// `name` begins with `typed`, letters a-z compared without regard to case.
bool NameBeginsWith(std::string_view name, std::string_view typed);

// Reads a (partial) name and offers each matching player but the caller in
// number order until one is answered Y. A name matches when it begins with
// the typed letters as stored or with its colour codes removed. Returns that
// player number, or -1. The calling place writes its own prompt first.
int16_t PickPlayer(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_TABLES_H_
