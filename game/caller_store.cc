#include "game/caller_store.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/errors.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"

namespace welk {
namespace {

// Each of the three below returns whether this run changed the field; a
// field it did not change is left as the disk holds it.

// Takes this run's value of one field when the run changed it.
template <typename Record, typename Field>
bool Take(Record& disk, const Record& mine, const Record& base, Field Record::*field) {
  if (mine.*field == base.*field) return false;
  disk.*field = mine.*field;
  return true;
}

// Adds this run's change of one counter to the disk's value, clamped to the
// field's range, so two nodes' changes both survive.
template <typename Record, typename Field>
bool Add(Record& disk, const Record& mine, const Record& base, Field Record::*field) {
  if (mine.*field == base.*field) return false;
  disk.*field = Clamped<Field>(static_cast<int64_t>(disk.*field) +
                               (static_cast<int64_t>(mine.*field) - base.*field));
  return true;
}

// Add for an amount the town's moves never take below 0 (gold, gems, kids,
// a safe, a bank balance): a decrease stops at 0. This run's decrease may
// have been made on a value another node has since taken away (a forced
// sale on the start-up balance while a thief halved the safe), so the disk
// cannot cover it all. A value already below 0 on disk is not lowered.
template <typename Record, typename Field>
bool AddAboveZero(Record& disk, const Record& mine, const Record& base, Field Record::*field) {
  if (mine.*field == base.*field) return false;
  const int64_t now = disk.*field;
  const int64_t merged = now + (static_cast<int64_t>(mine.*field) - base.*field);
  disk.*field = Clamped<Field>(mine.*field < base.*field ? std::max(merged, std::min<int64_t>(now, 0)) : merged);
  return true;
}

// This run changed a field of its record since `base`: without such a
// change a merge leaves the disk's record as it is, so a store would write
// back what it read.
template <typename Record>
bool ChangedSinceBase(const Record& mine, const Record& base) {
  Record scratch = base;
  return MergeInto(scratch, mine, base);
}

}  // namespace

bool MergeInto(HostPlayer& disk, const HostPlayer& mine, const HostPlayer& base) {
  using R = HostPlayer;
  bool changed = false;
  for (auto field : {&R::gold, &R::bank}) changed |= AddAboveZero(disk, mine, base, field);
  for (auto field : {&R::gems, &R::kids}) changed |= AddAboveZero(disk, mine, base, field);
  changed |= Add(disk, mine, base, &R::experience);
  for (auto field : {&R::hit_points, &R::hit_max, &R::strength,
                     &R::defense, &R::charm, &R::forest_fights, &R::player_fights}) {
    changed |= Add(disk, mine, base, field);
  }
  for (auto field : {&R::name, &R::weapon_name, &R::armour_name}) changed |= Take(disk, mine, base, field);
  for (auto field : {&R::level, &R::horse, &R::married_to}) changed |= Take(disk, mine, base, field);
  for (auto field : {&R::dead, &R::at_inn, &R::sex, &R::player_class, &R::death_knight_skill,
                     &R::mystical_skill, &R::thieving_skill, &R::death_knight_uses,
                     &R::mystical_uses, &R::thieving_uses, &R::spirits}) {
    changed |= Take(disk, mine, base, field);
  }
  return changed;
}

bool MergeInto(ResidentRecord& disk, const ResidentRecord& mine, const ResidentRecord& base) {
  using R = ResidentRecord;
  bool changed = false;
  for (auto field : {&R::safe_gold, &R::bank_gold}) changed |= AddAboveZero(disk, mine, base, field);
  changed |= AddAboveZero(disk, mine, base, &R::safe_gems);
  changed |= Add(disk, mine, base, &R::crimes);
  for (auto field : {&R::name, &R::house_name}) changed |= Take(disk, mine, base, field);
  for (auto field : {&R::house_type, &R::last_robbed, &R::last_stolen, &R::married_to,
                     &R::host_level}) {
    changed |= Take(disk, mine, base, field);
  }
  changed |= Take(disk, mine, base, &R::training_count);
  for (auto field : {&R::building, &R::owns_house, &R::horse_in_garage, &R::at_home,
                     &R::on_crime_team, &R::visited_dark_area, &R::prayed, &R::seen_priest,
                     &R::confessed, &R::game_room_used, &R::garden_used, &R::has_garage,
                     &R::has_surveillance, &R::has_kids_rooms, &R::has_pool, &R::has_game_room,
                     &R::has_training_room, &R::has_garden, &R::has_security,
                     &R::spare_addition}) {
    changed |= Take(disk, mine, base, field);
  }
  return changed;
}

bool MergeInto(ConfigRecord& disk, const ConfigRecord& mine, const ConfigRecord& base) {
  using R = ConfigRecord;
  bool changed = false;
  changed |= Take(disk, mine, base, &R::host_dir);
  for (auto field : {&R::cheats_on, &R::track_crimes}) changed |= Take(disk, mine, base, field);
  for (auto field : {&R::data_version, &R::max_house_level, &R::host_day}) {
    changed |= Take(disk, mine, base, field);
  }
  return changed;
}

void StoreCallerResident(Game& game) {
  if (!game.resident_loaded) return;
  // Nothing of this run's to merge: the disk's record stays as it is, and
  // only a file gone meanwhile still gets its notice below.
  if (!ChangedSinceBase(game.resident, game.resident_base) && FileExists(ResidentPath(game))) return;
  game.resident = UpdateRecord<ResidentRecord>(
      game.env, ResidentPath(game), game.player_number, true,
      [&](ResidentRecord& disk) { MergeInto(disk, game.resident, game.resident_base); });
  game.resident_base = game.resident;
}

void StoreCallerHost(Game& game) {
  if (!game.host_loaded) return;
  if (!ChangedSinceBase(game.host, game.host_base) && FileExists(HostPath())) return;
  game.host = UpdateRecord<HostPlayer>(
      game.env, HostPath(), game.player_number, true,
      [&](HostPlayer& disk) { MergeInto(disk, game.host, game.host_base); });
  game.host_base = game.host;
}

void StoreCallerConfig(Game& game) {
  if (!game.config_loaded) return;
  game.config = UpdateRecord<ConfigRecord>(
      game.env, ConfigPath(game), 0, true,
      [&](ConfigRecord& disk) { MergeInto(disk, game.config, game.config_base); });
  game.config_base = game.config;
}

void RecreateCallerConfig(Game& game) {
  if (!game.config_loaded) return;
  const std::string path = ConfigPath(game);
  // With nothing of this run's to store and a whole file on disk that holds
  // this directory already, the write would leave the disk as it is: one
  // unlocked read tells (a torn read only sends it the long way), where the
  // write costs a lock, a read and a write (every one a round trip on a
  // share). Another node's directory stored meanwhile is replaced, as by
  // every exit.
  ConfigRecord mine = game.config;
  mine.host_dir = CurrentDirectory();
  if (!ChangedSinceBase(mine, game.config_base)) {
    std::optional<std::string> bytes;
    try {
      bytes = ReadSmallFile(path, ConfigRecord::kSize);
    } catch (const InternalError&) {
      // Larger than one record or unreadable: replaced below.
    }
    if (bytes && bytes->size() == ConfigRecord::kSize &&
        DecodeConfig(reinterpret_cast<const uint8_t*>(bytes->data())).host_dir == mine.host_dir) {
      return;
    }
  }
  ScopedLock lock(game.env, path, false);
  // A whole file (the case of every visit) gets its record written in place:
  // one write of 777 bytes within one page, which a kill cannot cut, and no
  // flush to the disk on every exit. A missing or damaged file is replaced
  // whole.
  const std::vector<uint8_t> bytes = FileExists(path) ? ReadRawFile(path) : std::vector<uint8_t>();
  const bool whole = bytes.size() == ConfigRecord::kSize;
  ConfigRecord stored = game.config;
  if (whole) {
    stored = DecodeConfig(bytes.data());
    MergeInto(stored, game.config, game.config_base);
  }
  // Set over the merge: an exit that stores leaves its own directory,
  // whatever another node stored meanwhile.
  stored.host_dir = CurrentDirectory();
  if (whole) {
    WriteRecord(path, 0, stored);
  } else {
    CreateRecordFile(path, std::vector<ConfigRecord>{stored});
  }
  game.config = stored;
  game.config_base = stored;
}

}  // namespace welk
