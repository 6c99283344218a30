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

// The start's one reading of player.dat, wplayer.dat and houses.dat, each
// whole under its lock (on a network share every reading is a lock and
// round trips, so none is read twice): fills host_table, resident_table
// and house_table (each up to its size or the end of its file) and
// host_count, and from the same reading the caller's records, each also
// its base: record player_number of player.dat and of wplayer.dat
// (host_loaded, resident_loaded), and record house_type of houses.dat into
// `house` when house_type is 0..25. Then the progress lines. A missing file
// gets LockFile's notice (MissingDataFile); a caller's record the file does
// not reach raises a read past its end (100) naming the file.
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
