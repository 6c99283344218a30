#include "game/caller_store.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"

namespace welk {
namespace {

// Takes this run's value of one field when the run changed it.
template <typename Record, typename Field>
void Take(Record& disk, const Record& mine, const Record& base, Field Record::*field) {
  if (!(mine.*field == base.*field)) disk.*field = mine.*field;
}

// Adds this run's change of one counter to the disk's value, clamped to the
// field's range, so two nodes' changes both survive.
template <typename Record, typename Field>
void Add(Record& disk, const Record& mine, const Record& base, Field Record::*field) {
  if (mine.*field == base.*field) return;
  disk.*field = Clamped<Field>(static_cast<int64_t>(disk.*field) +
                               (static_cast<int64_t>(mine.*field) - base.*field));
}

// Add for an amount the town's moves never take below 0 (gold, gems, kids,
// a safe, a bank balance): a decrease stops at 0. This run's decrease may
// have been made on a value another node has since taken away (a forced
// sale on the start-up balance while a thief halved the safe), so the disk
// cannot cover it all. A value already below 0 on disk is not lowered.
template <typename Record, typename Field>
void AddAboveZero(Record& disk, const Record& mine, const Record& base, Field Record::*field) {
  if (mine.*field == base.*field) return;
  const int64_t now = disk.*field;
  const int64_t merged = now + (static_cast<int64_t>(mine.*field) - base.*field);
  disk.*field = Clamped<Field>(mine.*field < base.*field ? std::max(merged, std::min<int64_t>(now, 0)) : merged);
}

}  // namespace

void MergeInto(HostPlayer& disk, const HostPlayer& mine, const HostPlayer& base) {
  using R = HostPlayer;
  for (auto field : {&R::gold, &R::bank}) AddAboveZero(disk, mine, base, field);
  for (auto field : {&R::gems, &R::kids}) AddAboveZero(disk, mine, base, field);
  Add(disk, mine, base, &R::experience);
  for (auto field : {&R::hit_points, &R::hit_max, &R::strength,
                     &R::defense, &R::charm, &R::forest_fights, &R::player_fights}) {
    Add(disk, mine, base, field);
  }
  for (auto field : {&R::name, &R::weapon_name, &R::armour_name}) Take(disk, mine, base, field);
  for (auto field : {&R::level, &R::horse, &R::married_to}) Take(disk, mine, base, field);
  for (auto field : {&R::dead, &R::at_inn, &R::sex, &R::player_class, &R::death_knight_skill,
                     &R::mystical_skill, &R::thieving_skill, &R::death_knight_uses,
                     &R::mystical_uses, &R::thieving_uses, &R::spirits}) {
    Take(disk, mine, base, field);
  }
}

void MergeInto(ResidentRecord& disk, const ResidentRecord& mine, const ResidentRecord& base) {
  using R = ResidentRecord;
  for (auto field : {&R::safe_gold, &R::bank_gold}) AddAboveZero(disk, mine, base, field);
  AddAboveZero(disk, mine, base, &R::safe_gems);
  Add(disk, mine, base, &R::crimes);
  for (auto field : {&R::name, &R::house_name}) Take(disk, mine, base, field);
  for (auto field : {&R::house_type, &R::last_robbed, &R::last_stolen, &R::married_to,
                     &R::host_level}) {
    Take(disk, mine, base, field);
  }
  Take(disk, mine, base, &R::training_count);
  for (auto field : {&R::building, &R::owns_house, &R::horse_in_garage, &R::at_home,
                     &R::on_crime_team, &R::visited_dark_area, &R::prayed, &R::seen_priest,
                     &R::confessed, &R::game_room_used, &R::garden_used, &R::has_garage,
                     &R::has_surveillance, &R::has_kids_rooms, &R::has_pool, &R::has_game_room,
                     &R::has_training_room, &R::has_garden, &R::has_security,
                     &R::spare_addition}) {
    Take(disk, mine, base, field);
  }
}

void MergeInto(ConfigRecord& disk, const ConfigRecord& mine, const ConfigRecord& base) {
  using R = ConfigRecord;
  Take(disk, mine, base, &R::host_dir);
  for (auto field : {&R::cheats_on, &R::track_crimes}) Take(disk, mine, base, field);
  for (auto field : {&R::data_version, &R::max_house_level, &R::host_day}) {
    Take(disk, mine, base, field);
  }
}

void StoreCallerResident(Game& game) {
  if (!game.resident_loaded) return;
  game.resident = UpdateRecord<ResidentRecord>(
      game.env, ResidentPath(game), game.player_number, true,
      [&](ResidentRecord& disk) { MergeInto(disk, game.resident, game.resident_base); });
  game.resident_base = game.resident;
}

void StoreCallerHost(Game& game) {
  if (!game.host_loaded) return;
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
  // Set over the merge: every exit leaves its own directory, whatever another
  // node stored meanwhile.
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
