#include "game/tables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "store/errors.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"
#include "kit/text.h"

namespace welk {
namespace {

// A player's name holds at most 20 characters: no longer text can match.
constexpr size_t kTypedNameLength = 20;

// Only the plain letters fold: names are CP437 bytes and the locale's idea of
// case knows nothing of them.
char FoldLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Fills the table from the start of the file; returns the records read.
template <typename Table>
int LoadTable(Env& env, const std::string& path, bool must_exist, Table& table) {
  using Record = typename Table::value_type;
  ScopedLock lock(env, path, must_exist);
  const std::vector<Record> records = ReadRecords<Record>(path, static_cast<int>(table.size()));
  std::copy(records.begin(), records.end(), table.begin());
  return static_cast<int>(records.size());
}

// Entry n of a table that `count` records of `path` filled: a record the
// file does not reach is a read past its end, as a read of that record
// alone would be.
template <typename Table>
const typename Table::value_type& Entry(const Table& table, int count, int n, const std::string& path) {
  if (n < 0 || n >= count) {
    WELK_RAISE(kErrReadPastEof, "read " + ResolveFileName(path) + ": record " + std::to_string(n) + " is beyond its end");
  }
  return table[static_cast<size_t>(n)];
}

}  // namespace

void LoadTables(Game& game) {
  Env& env = game.env;
  const int hosts = LoadTable(env, HostPath(), true, game.host_table);
  game.host_count = static_cast<int16_t>(hosts - 1);
  game.host = game.host_base = Entry(game.host_table, hosts, game.player_number, HostPath());
  game.host_loaded = true;
  const std::string residents_path = ResidentPath(game);
  const int residents = LoadTable(env, residents_path, true, game.resident_table);
  game.resident = game.resident_base = Entry(game.resident_table, residents, game.player_number, residents_path);
  game.resident_loaded = true;
  // Read even for a caller without a house, so a broken file shows at every
  // start.
  const std::string houses_path = HousePath(game);
  const int houses = LoadTable(env, houses_path, true, game.house_table);
  const int16_t type = game.resident.house_type;
  if (type >= 0 && type < kMaxHouseTypes) game.house = Entry(game.house_table, houses, type, houses_path);
  // The lines come once all is read: a start that stops at a missing file
  // shows only its notice.
  WriteColourLine(env, "`2Building Player Index...");
  WriteColourLine(env, "`2Building WPlayer Index...");
  WriteColourLine(env, "`2Building Houses Index...");
  WriteColourLine(env, "`2Throwing you into Welkmore...");
}

std::vector<WantedEntry> MostWanted(const HostTable& hosts, const ResidentTable& residents) {
  std::vector<WantedEntry> wanted;
  for (int n = 0; n < kMaxPlayers; ++n) {
    const int16_t crimes = residents[n].crimes;
    // A resident without a LORD player (LORD was reset) has no name to post.
    if (crimes <= 0 || hosts[n].name.empty()) continue;
    wanted.push_back({static_cast<int16_t>(n), crimes});
  }
  return wanted;
}

void ReadTables(Env& env, const std::string& host_file, const std::string& module_dir, HostTable* hosts,
                ResidentTable* residents, HouseTable* houses) {
  const std::string resident_file = JoinPath(module_dir, std::string(kResidentFileName));
  const std::string house_file = JoinPath(module_dir, std::string(kHouseFileName));
  for (const std::string& file : {host_file, resident_file, house_file}) {
    if (!FileExists(file)) WELK_RAISE(kErrFileNotFound, "read " + file);
  }
  LoadTable(env, host_file, false, *hosts);
  LoadTable(env, resident_file, false, *residents);
  LoadTable(env, house_file, false, *houses);
}

bool NameBeginsWith(std::string_view name, std::string_view typed) {
  if (name.size() < typed.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i) {
    if (FoldLetter(name[i]) != FoldLetter(typed[i])) return false;
  }
  return true;
}

int16_t PickPlayer(Game& game) {
  const std::string typed = KitReadLine(game.env, kTypedNameLength);
  for (int n = 0; n < kMaxPlayers; ++n) {
    const std::string& name = game.host_table[n].name;
    if (name.empty() || n == game.player_number) continue;
    // A caller cannot type colour codes: the letters seen on screen match.
    if (!NameBeginsWith(name, typed) && !NameBeginsWith(StripColour(name), typed)) continue;
    WriteColour(game.env, "`0" + name + "`2? [`5N`2]:`% ");
    const char key = game.env.KitReadKey();
    const bool yes = key == 'Y' || key == 'y';
    WriteColourLine(game.env, yes ? "Y" : "N");
    if (yes) return static_cast<int16_t>(n);
  }
  return -1;
}

}  // namespace welk
