/*
 * Converts record images between raw bytes and structs with named fields, using fixed offsets and
 * little-endian numbers. Each decoder keeps the complete image in `raw` beside the fields it
 * extracts, and the matching Encode starts from that image and lays the fields over it, so bytes
 * that no field covers come back unchanged. The offsets and string lengths in a decoder and its
 * Encode must therefore agree. A string field of k characters takes k + 1 bytes because its length
 * comes first.
 */
#include "common/records.h"

#include <algorithm>
#include <cstring>

namespace welk {
namespace {

// Little-endian field access at a byte offset of a record image.
template <size_t N>
uint16_t GetU16(const std::array<uint8_t, N>& b, size_t at) {
  // The low byte comes first: 0x34 followed by 0x12 gives 0x1234.
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
template <size_t N>
int16_t GetI16(const std::array<uint8_t, N>& b, size_t at) {
  // Reinterprets the same 16 bits as signed, so the bytes FF FF read as -1.
  return static_cast<int16_t>(GetU16(b, at));
}
template <size_t N>
int32_t GetI32(const std::array<uint8_t, N>& b, size_t at) {
  // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more shifted
  // by 24 would not fit a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
                              (static_cast<uint32_t>(b[at + 2]) << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}
template <size_t N>
void PutI16(std::array<uint8_t, N>& b, size_t at, int16_t v) {
  // Going through unsigned keeps the bit pattern of negative values: -2 becomes 0xFFFE and is
  // stored as FE FF.
  uint16_t u = static_cast<uint16_t>(v);
  b[at] = static_cast<uint8_t>(u);
  b[at + 1] = static_cast<uint8_t>(u >> 8);
}
template <size_t N>
void PutI32(std::array<uint8_t, N>& b, size_t at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

// A string[k] field: length byte at `at`, k characters after it. A length
// byte above k means the whole field.
template <size_t N>
std::string GetString(const std::array<uint8_t, N>& b, size_t at, size_t k) {
  // With k = 20, a length byte of 25 yields 20 characters, which keeps the read inside the field.
  size_t length = std::min<size_t>(b[at], k);
  return std::string(reinterpret_cast<const char*>(&b[at + 1]), length);
}
// An unchanged text keeps its bytes (an oversize length byte included); a
// new one is cut to k and the bytes behind it stay as they were.
template <size_t N>
void PutString(std::array<uint8_t, N>& b, size_t at, size_t k, const std::string& text) {
  // The comparison uses the decoded text, so a length byte of 25 in a 20-character field stays 25
  // until the text really changes.
  if (GetString(b, at, k) == text) return;
  size_t length = std::min(text.size(), k);
  b[at] = static_cast<uint8_t>(length);
  std::memcpy(&b[at + 1], text.data(), length);
}

template <typename T>
std::array<uint8_t, T::kSize> Image(const uint8_t* bytes) {
  // Left uninitialised because the copy fills it completely; `bytes` must point to at least kSize
  // readable bytes.
  std::array<uint8_t, T::kSize> raw;
  std::memcpy(raw.data(), bytes, raw.size());
  return raw;
}

}  // namespace

HostPlayer DecodeHostPlayer(const uint8_t* bytes) {
  HostPlayer r;
  // The image is kept first and the fields are read from it, not from the caller's buffer. Large
  // stretches, such as bytes 21 to 71 between the name and the hit points, have no field and live
  // on only in `raw`.
  r.raw = Image<HostPlayer>(bytes);
  const auto& b = r.raw;
  r.name = GetString(b, 0, 20);
  r.hit_points = GetI16(b, 72);
  r.hit_max = GetI16(b, 78);
  r.weapon_name = GetString(b, 82, 20);
  r.forest_fights = GetI16(b, 105);
  r.player_fights = GetI16(b, 107);
  r.gold = GetI32(b, 109);
  r.bank = GetI32(b, 113);
  r.defense = GetI16(b, 117);
  r.strength = GetI16(b, 119);
  r.charm = GetI16(b, 121);
  r.level = GetI16(b, 127);
  r.armour_name = GetString(b, 131, 20);
  r.dead = b[154];
  r.at_inn = b[155];
  r.gems = GetI16(b, 156);
  r.experience = GetI32(b, 158);
  r.sex = b[162];
  r.player_class = b[179];
  r.horse = GetI16(b, 180);
  r.kids = GetI16(b, 210);
  r.death_knight_skill = b[214];
  r.mystical_skill = b[215];
  r.thieving_skill = b[216];
  r.death_knight_uses = b[217];
  r.mystical_uses = b[218];
  r.thieving_uses = b[219];
  r.married_to = GetI16(b, 221);
  r.spirits = b[231];
  return r;
}

std::array<uint8_t, HostPlayer::kSize> Encode(const HostPlayer& r) {
  // A copy of the image as it was decoded, so `r` itself stays untouched and the undecoded parts
  // of the host's record survive a round trip.
  auto b = r.raw;
  PutString(b, 0, 20, r.name);
  PutI16(b, 72, r.hit_points);
  PutI16(b, 78, r.hit_max);
  PutString(b, 82, 20, r.weapon_name);
  PutI16(b, 105, r.forest_fights);
  PutI16(b, 107, r.player_fights);
  PutI32(b, 109, r.gold);
  PutI32(b, 113, r.bank);
  PutI16(b, 117, r.defense);
  PutI16(b, 119, r.strength);
  PutI16(b, 121, r.charm);
  PutI16(b, 127, r.level);
  PutString(b, 131, 20, r.armour_name);
  b[154] = r.dead;
  b[155] = r.at_inn;
  PutI16(b, 156, r.gems);
  PutI32(b, 158, r.experience);
  b[162] = r.sex;
  b[179] = r.player_class;
  PutI16(b, 180, r.horse);
  PutI16(b, 210, r.kids);
  b[214] = r.death_knight_skill;
  b[215] = r.mystical_skill;
  b[216] = r.thieving_skill;
  b[217] = r.death_knight_uses;
  b[218] = r.mystical_uses;
  b[219] = r.thieving_uses;
  PutI16(b, 221, r.married_to);
  b[231] = r.spirits;
  return b;
}

ResidentRecord DecodeResident(const uint8_t* bytes) {
  ResidentRecord r;
  r.raw = Image<ResidentRecord>(bytes);
  const auto& b = r.raw;
  r.name = GetString(b, 0, 20);
  r.building = b[21];
  r.owns_house = b[22];
  r.house_type = GetI16(b, 23);
  // Takes bytes 25 to 55, the length byte and 30 characters, so the next field starts at 56.
  r.house_name = GetString(b, 25, 30);
  r.horse_in_garage = b[56];
  r.at_home = b[57];
  r.on_crime_team = b[58];
  r.safe_gold = GetI32(b, 59);
  r.bank_gold = GetI32(b, 63);
  r.visited_dark_area = b[67];
  r.prayed = b[68];
  r.seen_priest = b[69];
  r.confessed = b[70];
  r.game_room_used = b[71];
  r.garden_used = b[72];
  // Read as signed, unlike the single-byte fields around it: a stored 0xFF becomes -1, and
  // Encode's cast turns it back into 0xFF.
  r.training_count = static_cast<int8_t>(b[73]);
  r.safe_gems = GetI16(b, 74);
  r.last_robbed = GetI16(b, 76);
  r.last_stolen = GetI16(b, 78);
  r.crimes = GetI16(b, 80);
  r.married_to = GetI16(b, 82);
  r.host_level = GetI16(b, 84);
  r.has_garage = b[86];
  r.has_surveillance = b[87];
  r.has_kids_rooms = b[88];
  r.has_pool = b[89];
  r.has_game_room = b[90];
  r.has_training_room = b[91];
  r.has_garden = b[92];
  r.has_security = b[93];
  r.spare_addition = b[94];
  return r;
}

std::array<uint8_t, ResidentRecord::kSize> Encode(const ResidentRecord& r) {
  // The fields here follow one another without a gap from 0 to 94, yet the old image still
  // matters: it supplies the leftover bytes behind a name that became shorter.
  auto b = r.raw;
  PutString(b, 0, 20, r.name);
  b[21] = r.building;
  b[22] = r.owns_house;
  PutI16(b, 23, r.house_type);
  PutString(b, 25, 30, r.house_name);
  b[56] = r.horse_in_garage;
  b[57] = r.at_home;
  b[58] = r.on_crime_team;
  PutI32(b, 59, r.safe_gold);
  PutI32(b, 63, r.bank_gold);
  b[67] = r.visited_dark_area;
  b[68] = r.prayed;
  b[69] = r.seen_priest;
  b[70] = r.confessed;
  b[71] = r.game_room_used;
  b[72] = r.garden_used;
  b[73] = static_cast<uint8_t>(r.training_count);
  PutI16(b, 74, r.safe_gems);
  PutI16(b, 76, r.last_robbed);
  PutI16(b, 78, r.last_stolen);
  PutI16(b, 80, r.crimes);
  PutI16(b, 82, r.married_to);
  PutI16(b, 84, r.host_level);
  b[86] = r.has_garage;
  b[87] = r.has_surveillance;
  b[88] = r.has_kids_rooms;
  b[89] = r.has_pool;
  b[90] = r.has_game_room;
  b[91] = r.has_training_room;
  b[92] = r.has_garden;
  b[93] = r.has_security;
  b[94] = r.spare_addition;
  return b;
}

HouseType DecodeHouseType(const uint8_t* bytes) {
  HouseType r;
  r.raw = Image<HouseType>(bytes);
  const auto& b = r.raw;
  // Occupies bytes 0 to 30, which puts the first single-byte field at 31 and the cost at 32.
  r.name = GetString(b, 0, 30);
  r.for_unmarried = b[31];
  r.cost = GetI32(b, 32);
  r.max_safe_gold = GetI32(b, 36);
  r.max_safe_gems = GetI16(b, 40);
  r.available = b[42];
  r.allows_garage = b[43];
  r.allows_surveillance = b[44];
  r.allows_kids_rooms = b[45];
  r.allows_pool = b[46];
  r.allows_game_room = b[47];
  r.allows_training_room = b[48];
  r.allows_garden = b[49];
  r.allows_security = b[50];
  r.spare = b[51];
  return r;
}

std::array<uint8_t, HouseType::kSize> Encode(const HouseType& r) {
  auto b = r.raw;
  // A name longer than 30 characters is cut here without an error, so a caller that must not lose
  // text has to check the length beforehand.
  PutString(b, 0, 30, r.name);
  b[31] = r.for_unmarried;
  PutI32(b, 32, r.cost);
  PutI32(b, 36, r.max_safe_gold);
  PutI16(b, 40, r.max_safe_gems);
  b[42] = r.available;
  b[43] = r.allows_garage;
  b[44] = r.allows_surveillance;
  b[45] = r.allows_kids_rooms;
  b[46] = r.allows_pool;
  b[47] = r.allows_game_room;
  b[48] = r.allows_training_room;
  b[49] = r.allows_garden;
  b[50] = r.allows_security;
  b[51] = r.spare;
  return b;
}

ConfigRecord DecodeConfig(const uint8_t* bytes) {
  ConfigRecord r;
  r.raw = Image<ConfigRecord>(bytes);
  const auto& b = r.raw;
  // With k = 255 the length byte can never exceed the field. Bytes 256 to 768 are not decoded and
  // pass through `raw`.
  r.host_dir = GetString(b, 0, 255);
  r.cheats_on = b[769];
  r.track_crimes = b[770];
  r.data_version = GetI16(b, 771);
  r.max_house_level = GetI16(b, 773);
  r.host_day = GetI16(b, 775);
  return r;
}

std::array<uint8_t, ConfigRecord::kSize> Encode(const ConfigRecord& r) {
  auto b = r.raw;
  // A directory longer than 255 characters would be stored cut short, and decoding would then give
  // a different path.
  PutString(b, 0, 255, r.host_dir);
  b[769] = r.cheats_on;
  b[770] = r.track_crimes;
  PutI16(b, 771, r.data_version);
  PutI16(b, 773, r.max_house_level);
  PutI16(b, 775, r.host_day);
  return b;
}

}  // namespace welk
