// The four record types and their exact byte layouts.
//
// Record files are plain arrays of fixed-size, little-endian, packed records
// without a header; they stay interchangeable with the files the original DOS
// programs wrote. Each record keeps the raw bytes it was decoded from, and
// encoding writes the named fields over that image: a record read and written
// back unchanged is byte-identical, including bytes no field names and the
// bytes behind a string's text. A string field string[k] is a length byte and
// k character bytes; a length byte above k is read as the whole field, never
// past it, and a string whose text did not change is written back untouched.
// A default-constructed record is all zero bytes, like a decoded zero image.
#ifndef WELKMORE_STORE_RECORDS_H_
#define WELKMORE_STORE_RECORDS_H_

#include <array>
#include <cstdint>
#include <string>

namespace welk {

inline constexpr int kMaxPlayers = 150;     // player numbers 0..149
inline constexpr int kMaxHouseTypes = 26;   // house types 0..25
inline constexpr int16_t kNoHouse = 99;     // house_type of a resident without one
inline constexpr uint8_t kHostYes = 5;      // LORD's "true" in dead, at_inn, sex

// LORD's player record ("player.dat"); only the fields Welkmore uses.
struct HostPlayer {
  static constexpr int kSize = 236;
  std::array<uint8_t, kSize> raw{};  // the bytes as read; unnamed ones pass through

  std::string name;         // string[20] at 0
  int16_t hit_points = 0;   // 72
  int16_t hit_max = 0;      // 78
  std::string weapon_name;  // string[20] at 82
  int16_t forest_fights = 0;   // 105
  int16_t player_fights = 0;   // 107
  int32_t gold = 0;         // 109
  int32_t bank = 0;         // 113
  int16_t defense = 0;      // 117
  int16_t strength = 0;     // 119
  int16_t charm = 0;        // 121
  int16_t level = 0;        // 127
  std::string armour_name;  // string[20] at 131
  uint8_t dead = 0;         // 154, 5 = dead
  uint8_t at_inn = 0;       // 155, 5 = at the inn
  int16_t gems = 0;         // 156
  int32_t experience = 0;   // 158
  uint8_t sex = 0;          // 162, 5 = female
  uint8_t player_class = 0;  // 179
  int16_t horse = 0;        // 180
  int16_t kids = 0;         // 210
  uint8_t death_knight_skill = 0;  // 214
  uint8_t mystical_skill = 0;      // 215
  uint8_t thieving_skill = 0;      // 216
  uint8_t death_knight_uses = 0;   // 217
  uint8_t mystical_uses = 0;       // 218
  uint8_t thieving_uses = 0;       // 219
  int16_t married_to = 0;   // 221, -1 = not married to a player
  uint8_t spirits = 0;      // 231
};

// Welkmore's record of a resident ("wplayer.dat"), record n for player n.
struct ResidentRecord {
  static constexpr int kSize = 95;
  std::array<uint8_t, kSize> raw{};

  std::string name;            // string[20] at 0
  uint8_t building = 0;        // 21
  uint8_t owns_house = 0;      // 22
  int16_t house_type = 0;    // 23
  std::string house_name;      // string[30] at 25
  uint8_t horse_in_garage = 0;  // 56
  uint8_t at_home = 0;         // 57
  uint8_t on_crime_team = 0;   // 58
  int32_t safe_gold = 0;       // 59
  int32_t bank_gold = 0;       // 63
  uint8_t visited_dark_area = 0;  // 67
  uint8_t prayed = 0;          // 68
  uint8_t seen_priest = 0;     // 69
  uint8_t confessed = 0;       // 70
  uint8_t game_room_used = 0;  // 71
  uint8_t garden_used = 0;     // 72
  int8_t training_count = 0;   // 73
  int16_t safe_gems = 0;       // 74
  int16_t last_robbed = 0;     // 76
  int16_t last_stolen = 0;     // 78
  int16_t crimes = 0;          // 80
  int16_t married_to = 0;      // 82
  int16_t host_level = 0;      // 84
  uint8_t has_garage = 0;      // 86
  uint8_t has_surveillance = 0;   // 87
  uint8_t has_kids_rooms = 0;  // 88
  uint8_t has_pool = 0;        // 89
  uint8_t has_game_room = 0;   // 90
  uint8_t has_training_room = 0;  // 91
  uint8_t has_garden = 0;      // 92
  uint8_t has_security = 0;    // 93
  uint8_t spare_addition = 0;  // 94
};

// A model of house ("houses.dat"), records 0..25.
struct HouseType {
  static constexpr int kSize = 52;
  std::array<uint8_t, kSize> raw{};

  std::string name;            // string[30] at 0
  uint8_t for_unmarried = 0;   // 31
  int32_t cost = 0;            // 32
  int32_t max_safe_gold = 0;   // 36
  int16_t max_safe_gems = 0;   // 40
  uint8_t available = 0;       // 42
  uint8_t allows_garage = 0;   // 43
  uint8_t allows_surveillance = 0;  // 44
  uint8_t allows_kids_rooms = 0;    // 45
  uint8_t allows_pool = 0;     // 46
  uint8_t allows_game_room = 0;     // 47
  uint8_t allows_training_room = 0;  // 48
  uint8_t allows_garden = 0;   // 49
  uint8_t allows_security = 0;  // 50
  uint8_t spare = 0;           // 51
};

// The module's configuration ("welkmo.dat"), one record.
struct ConfigRecord {
  static constexpr int kSize = 777;
  std::array<uint8_t, kSize> raw{};

  std::string host_dir;        // string[255] at 0, ends with the separator
  // 256..768: reserved (two string[255] and one byte), passed through.
  uint8_t cheats_on = 0;       // 769
  uint8_t track_crimes = 0;    // 770
  int16_t data_version = 0;    // 771
  int16_t max_house_level = 0;  // 773
  int16_t host_day = 0;        // 775
};

// Decoding fills the named fields and keeps `bytes` as the raw image.
// Encoding writes the named fields over the raw image and returns it.
HostPlayer DecodeHostPlayer(const uint8_t* bytes);
std::array<uint8_t, HostPlayer::kSize> Encode(const HostPlayer& record);
ResidentRecord DecodeResident(const uint8_t* bytes);
std::array<uint8_t, ResidentRecord::kSize> Encode(const ResidentRecord& record);
HouseType DecodeHouseType(const uint8_t* bytes);
std::array<uint8_t, HouseType::kSize> Encode(const HouseType& record);
ConfigRecord DecodeConfig(const uint8_t* bytes);
std::array<uint8_t, ConfigRecord::kSize> Encode(const ConfigRecord& record);

// Generic access for the record-file helpers.
template <typename T> T DecodeRecord(const uint8_t* bytes);
template <> inline HostPlayer DecodeRecord<HostPlayer>(const uint8_t* b) { return DecodeHostPlayer(b); }
template <> inline ResidentRecord DecodeRecord<ResidentRecord>(const uint8_t* b) { return DecodeResident(b); }
template <> inline HouseType DecodeRecord<HouseType>(const uint8_t* b) { return DecodeHouseType(b); }
template <> inline ConfigRecord DecodeRecord<ConfigRecord>(const uint8_t* b) { return DecodeConfig(b); }

}  // namespace welk

#endif  // WELKMORE_STORE_RECORDS_H_
