// Writes LORD's "player.dat" for the demo village from a readable list.
//
// Usage: make_demo_lord PLAYERS_TXT LORD_DIR
// Each line of PLAYERS_TXT (lines starting with "#" are skipped) is
//   name|level|sex (M/F)|gold|bank|gems|kids|married_to|hit_max|strength|defense|charm
// and becomes the next record; the bytes Welkmore does not use stay zero.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/record_io.h"
#include "common/records.h"

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '|')) fields.push_back(field);
  return fields;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PLAYERS_TXT LORD_DIR\n", argv[0]);
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<welk::HostPlayer> players;
  std::string line;
  while (std::getline(list, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto f = Split(line);
    if (f.size() != 12) {
      std::fprintf(stderr, "bad line (want 12 fields): %s\n", line.c_str());
      return 1;
    }
    welk::HostPlayer p;
    p.name = f[0].substr(0, 20);
    p.level = static_cast<int16_t>(std::stoi(f[1]));
    p.sex = f[2] == "F" ? welk::kHostYes : 0;
    p.gold = std::stoi(f[3]);
    p.bank = std::stoi(f[4]);
    p.gems = static_cast<int16_t>(std::stoi(f[5]));
    p.kids = static_cast<int16_t>(std::stoi(f[6]));
    p.married_to = static_cast<int16_t>(std::stoi(f[7]));
    p.hit_max = static_cast<int16_t>(std::stoi(f[8]));
    p.hit_points = p.hit_max;
    p.strength = static_cast<int16_t>(std::stoi(f[9]));
    p.defense = static_cast<int16_t>(std::stoi(f[10]));
    p.charm = static_cast<int16_t>(std::stoi(f[11]));
    p.weapon_name = "Short Sword";
    p.armour_name = "Leather Vest";
    p.forest_fights = 15;
    p.player_fights = 3;
    p.experience = p.level * 1000;
    players.push_back(p);
  }
  welk::CreateRecordFile(welk::JoinPath(argv[2], "player.dat"), players);
  std::printf("wrote %zu players to %s\n", players.size(), argv[2]);
  return 0;
}
