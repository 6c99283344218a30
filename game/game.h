// The run-wide state every place of the town receives.
//
// One Game lives for the whole run of the module for one caller. It holds the
// caller's own records, each beside the image it was last read from or stored
// to disk (its merge base, see caller_store.h), and the three tables loaded at
// start-up (tables.h). Records of other players are not kept here: a place
// that changes one does so directly in its file under that file's lock.
#ifndef WELKMORE_GAME_GAME_H_
#define WELKMORE_GAME_GAME_H_

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "kit/env.h"
#include "store/files.h"
#include "store/records.h"

namespace welk {

// Copies of all host players, residents and house types as they were at
// start-up; entry n belongs to player (or house type) n. Entries the file did
// not reach stay all zero; a host entry with an empty name is an empty slot.
using HostTable = std::array<HostPlayer, kMaxPlayers>;
using ResidentTable = std::array<ResidentRecord, kMaxPlayers>;
using HouseTable = std::array<HouseType, kMaxHouseTypes>;

// Lines of LORD's drop file ("info." + node) the run keeps.
inline constexpr int kDropLines = 14;
inline constexpr size_t kDropLineLength = 30;

// File names. The module's files lie in module_dir, LORD's in the current
// directory.
inline constexpr std::string_view kConfigFileName = "welkmo.dat";
inline constexpr std::string_view kResidentFileName = "wplayer.dat";
inline constexpr std::string_view kHouseFileName = "houses.dat";
inline constexpr std::string_view kDayKeyFileName = "wtime.dat";
inline constexpr std::string_view kHostFileName = "player.dat";

struct Game {
  explicit Game(Env& e) : env(e) {}

  Env& env;
  std::string module_dir;   // the module's directory, ending with the separator
  std::string node;         // the node argument (decimal digits only)
  int16_t player_number = 0;
  std::array<std::string, kDropLines> drop_lines;

  // The caller's records. `*_loaded` says the record was read in this run
  // (only those are written back); `*_base` is the disk image the in-memory
  // record was last read from or merged into.
  ConfigRecord config;
  ConfigRecord config_base;
  bool config_loaded = false;
  HostPlayer host;
  HostPlayer host_base;
  bool host_loaded = false;
  ResidentRecord resident;
  ResidentRecord resident_base;
  bool resident_loaded = false;
  // The caller's house type; all zero when house_type is not 0..25.
  HouseType house;

  bool is_married = false;                 // married to a player or to LORD's own character
  bool married_to_host_character = false;  // married to LORD's own character

  HostTable host_table{};
  ResidentTable resident_table{};
  HouseTable house_table{};
  int16_t host_count = -1;  // host records loaded, minus one

  // Set when this run gave a day or stored a move that changed what the
  // town's bulletins show; RefreshBulletins clears it. A visit that changed
  // nothing shown does not read the whole town again to learn so.
  bool bulletins_stale = false;
};

// `value` kept within the range of T: gold and counters stop at their
// field's limits instead of wrapping round.
template <typename T>
T Clamped(int64_t value) {
  constexpr int64_t kLow = std::numeric_limits<T>::min();
  constexpr int64_t kHigh = std::numeric_limits<T>::max();
  return static_cast<T>(value < kLow ? kLow : value > kHigh ? kHigh : value);
}

inline std::string ConfigPath(const Game& game) {
  return JoinPath(game.module_dir, std::string(kConfigFileName));
}
inline std::string ResidentPath(const Game& game) {
  return JoinPath(game.module_dir, std::string(kResidentFileName));
}
inline std::string HousePath(const Game& game) {
  return JoinPath(game.module_dir, std::string(kHouseFileName));
}
inline std::string DayKeyPath(const Game& game) {
  return JoinPath(game.module_dir, std::string(kDayKeyFileName));
}
inline std::string HostPath() { return std::string(kHostFileName); }

}  // namespace welk

#endif  // WELKMORE_GAME_GAME_H_
