// Writes the demo village's record files from a readable list.
//
//   make_demo_lord PLAYERS_TXT LORD_DIR
//       writes LORD's "player.dat" into LORD_DIR from the list's player lines;
//   make_demo_lord --residents PLAYERS_TXT MODULE_DIR
//       writes the list's residents into the "wplayer.dat" that WelCfg's
//       install left in MODULE_DIR (the install replaces that file, so this
//       step comes after it). Residents not listed keep their fresh records.
//
// In PLAYERS_TXT, lines starting with "#" and empty lines are skipped; the
// other lines are "|"-separated, the first field saying what the line is:
//   player|name|level|sex (M/F)|class (1-3)|horse (0/1)|gold|bank|gems|kids|married_to|hit_max|strength|defense|charm
//   empty
//   resident|player|house_type|house_name|safe_gold|safe_gems|bank_gold|married_to|additions|crimes|last_robbed|last_stolen|at_home
// player and empty lines are LORD's records in order (empty is a slot with
// no name). A resident line gives player n's house (house_type 99: none; the
// house's name and safe are then ignored) and record: additions is
// a word of the letters G garage, S surveillance room, K kids rooms, P pool,
// R game room, T training room, N garden, Y security system. The resident's
// name and level are the player's. Bytes no field names stay as they were.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/files.h"
#include "store/record_io.h"
#include "store/records.h"

namespace {

using welk::HostPlayer;
using welk::ResidentRecord;

struct ResidentLine {
  int player = 0;
  std::vector<std::string> fields;  // the fields after the player number
};

struct Village {
  std::vector<HostPlayer> players;
  std::vector<ResidentLine> residents;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '|')) fields.push_back(field);
  if (!line.empty() && line.back() == '|') fields.emplace_back();
  return fields;
}

// A whole decimal number within [low, high]; anything else is a bad list.
int64_t Number(const std::string& text, int64_t low, int64_t high) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < low || value > high) {
    throw std::runtime_error("not a number in " + std::to_string(low) + ".." + std::to_string(high) +
                             ": \"" + text + "\"");
  }
  return value;
}

int16_t Short(const std::string& text) {
  return static_cast<int16_t>(
      Number(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int32_t Long(const std::string& text) {
  return static_cast<int32_t>(
      Number(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

HostPlayer ParsePlayer(const std::vector<std::string>& f) {
  if (f.size() != 15) throw std::runtime_error("a player line has 15 fields");
  HostPlayer p;
  p.name = f[1].substr(0, 20);
  p.level = Short(f[2]);
  if (f[3] != "M" && f[3] != "F") throw std::runtime_error("sex is M or F");
  p.sex = f[3] == "F" ? welk::kHostYes : 0;
  p.player_class = static_cast<uint8_t>(Number(f[4], 1, 3));
  p.horse = static_cast<int16_t>(Number(f[5], 0, 1));
  p.gold = Long(f[6]);
  p.bank = Long(f[7]);
  p.gems = Short(f[8]);
  p.kids = Short(f[9]);
  p.married_to = static_cast<int16_t>(Number(f[10], -1, welk::kMaxPlayers - 1));
  p.hit_max = Short(f[11]);
  p.hit_points = p.hit_max;
  p.strength = Short(f[12]);
  p.defense = Short(f[13]);
  p.charm = Short(f[14]);
  p.weapon_name = "Short Sword";
  p.armour_name = "Leather Vest";
  p.forest_fights = 15;
  p.player_fights = 3;
  p.experience = p.level * 1000;
  return p;
}

Village ReadVillage(const std::string& path) {
  std::ifstream list(path);
  if (!list) throw std::runtime_error("cannot read " + path);
  Village village;
  std::string line;
  int number = 0;
  while (std::getline(list, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    try {
      const auto f = Split(line);
      if (f[0] == "player") {
        village.players.push_back(ParsePlayer(f));
      } else if (f[0] == "empty" && f.size() == 1) {
        village.players.emplace_back();
      } else if (f[0] == "resident" && f.size() == 13) {
        const int player = static_cast<int>(Number(f[1], 0, welk::kMaxPlayers - 1));
        village.residents.push_back({player, {f.begin() + 2, f.end()}});
      } else {
        throw std::runtime_error("want a player, empty or resident line (13 fields)");
      }
    } catch (const std::exception& error) {
      throw std::runtime_error(path + ":" + std::to_string(number) + ": " + error.what());
    }
  }
  if (village.players.size() > static_cast<size_t>(welk::kMaxPlayers)) {
    throw std::runtime_error("LORD has at most 150 players");
  }
  return village;
}

void SetAdditions(const std::string& letters, ResidentRecord* r) {
  const struct {
    char letter;
    uint8_t ResidentRecord::*flag;
  } additions[] = {
      {'G', &ResidentRecord::has_garage},    {'S', &ResidentRecord::has_surveillance},
      {'K', &ResidentRecord::has_kids_rooms}, {'P', &ResidentRecord::has_pool},
      {'R', &ResidentRecord::has_game_room},  {'T', &ResidentRecord::has_training_room},
      {'N', &ResidentRecord::has_garden},     {'Y', &ResidentRecord::has_security},
  };
  for (const char letter : letters) {
    bool known = false;
    for (const auto& addition : additions) {
      if (addition.letter == letter) {
        r->*addition.flag = 1;
        known = true;
      }
    }
    if (!known) throw std::runtime_error(std::string("no addition has the letter ") + letter);
  }
}

// Player `line.player`'s resident record with the line's house and history.
void ApplyResident(const ResidentLine& line, const HostPlayer& player, ResidentRecord* r) {
  const auto& f = line.fields;
  r->name = player.name;
  r->host_level = player.level;
  r->house_type = static_cast<int16_t>(Number(f[0], 0, welk::kNoHouse));
  if (r->house_type >= welk::kMaxHouseTypes && r->house_type != welk::kNoHouse) {
    throw std::runtime_error("house_type is 0..25, or 99 for none");
  }
  r->owns_house = r->house_type != welk::kNoHouse;
  r->building = 0;
  if (r->owns_house) {
    r->house_name = f[1].substr(0, 30);
    r->safe_gold = Long(f[2]);
    r->safe_gems = Short(f[3]);
  }
  r->bank_gold = Long(f[4]);
  r->married_to = static_cast<int16_t>(Number(f[5], -1, welk::kMaxPlayers - 1));
  SetAdditions(f[6], r);
  r->crimes = Short(f[7]);
  r->last_robbed = static_cast<int16_t>(Number(f[8], -1, welk::kMaxPlayers - 1));
  r->last_stolen = static_cast<int16_t>(Number(f[9], -1, welk::kMaxPlayers - 1));
  r->at_home = static_cast<uint8_t>(Number(f[10], 0, 1));
}

int WritePlayers(const std::string& list, const std::string& lord_dir) {
  const Village village = ReadVillage(list);
  welk::CreateRecordFile(welk::JoinPath(lord_dir, "player.dat"), village.players);
  std::printf("wrote %zu players to %s\n", village.players.size(), lord_dir.c_str());
  return 0;
}

int WriteResidents(const std::string& list, const std::string& module_dir) {
  const Village village = ReadVillage(list);
  const std::string file = welk::JoinPath(module_dir, "wplayer.dat");
  if (!welk::FileExists(file)) throw std::runtime_error(file + " is missing: install with WelCfg first");
  std::vector<ResidentRecord> residents = welk::ReadRecords<ResidentRecord>(file, welk::kMaxPlayers);
  for (const ResidentLine& line : village.residents) {
    if (line.player >= static_cast<int>(village.players.size()) ||
        village.players[line.player].name.empty()) {
      throw std::runtime_error("resident " + std::to_string(line.player) + " is no player of the list");
    }
    if (line.player >= static_cast<int>(residents.size())) {
      throw std::runtime_error(file + " has no record " + std::to_string(line.player));
    }
    ApplyResident(line, village.players[line.player], &residents[line.player]);
  }
  welk::CreateRecordFile(file, residents);
  std::printf("wrote %zu residents to %s\n", village.residents.size(), file.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 2) return WritePlayers(args[0], args[1]);
    if (args.size() == 3 && args[0] == "--residents") return WriteResidents(args[1], args[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_demo_lord: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "usage: make_demo_lord PLAYERS_TXT LORD_DIR\n"
                       "       make_demo_lord --residents PLAYERS_TXT MODULE_DIR\n");
  return 2;
}
