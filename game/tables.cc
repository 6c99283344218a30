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

}  // namespace

void LoadTables(Game& game) {
  WriteColourLine(game.env, "`2Building Player Index...");
  game.host_count = static_cast<int16_t>(LoadTable(game.env, HostPath(), true, game.host_table) - 1);
  WriteColourLine(game.env, "`2Building WPlayer Index...");
  LoadTable(game.env, ResidentPath(game), true, game.resident_table);
  WriteColourLine(game.env, "`2Building Houses Index...");
  // A missing houses.dat is not reported by the lock: opening it fails.
  LoadTable(game.env, HousePath(game), false, game.house_table);
  WriteColourLine(game.env, "`2Throwing you into Welkmore...");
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
