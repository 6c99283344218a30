/*
 * Translates between packed record bytes and the record structs, driven by one constant layout
 * table per record type. The exported decode and encode functions hand their table to DecodeWith
 * or EncodeWith, which walk its fields and let std::visit pick the Read or Write overload that
 * fits each member's type. The raw image links the two directions: decoding fills it first, and
 * encoding starts from a copy of it. The tables are checked during compilation, so a misplaced
 * offset stops the build.
 */
#include "store/records.h"

#include <algorithm>
#include <concepts>
#include <cstring>
#include <string_view>
#include <variant>

namespace welk {
namespace {

// One named field of a record R: its offset, its member and, for a string[k],
// k. The member's type gives the field's kind: u8, i8, i16, i32 or string.
// Each record's layout is one table of these, read by both directions.
template <typename R>
struct Field {
  size_t at;
  // The alternative held selects the overloads of Read, Write and Width; a new kind of field needs
  // all three, or the visits do not compile.
  std::variant<uint8_t R::*, int8_t R::*, int16_t R::*, int32_t R::*, std::string R::*> member;
  // Stays 0 for integers, whose overloads ignore it.
  size_t k = 0;
};

// Integers are little-endian.
template <std::integral Int>
void Read(const uint8_t* p, size_t, Int& value) {
  // Built from the highest byte down: the bytes 2C 01 give 0x012C, 300. The final cast restores
  // the sign, so FF FF read as int16_t is 65535 and becomes -1.
  uint32_t u = 0;
  for (size_t i = sizeof(Int); i-- > 0;) u = (u << 8) | p[i];
  value = static_cast<Int>(u);
}
template <std::integral Int>
void Write(uint8_t* p, size_t, Int value) {
  // A negative value is sign-extended to 32 bits here, but only its own low bytes are stored: an
  // int16_t -1 writes FF FF and leaves the next field alone.
  auto u = static_cast<uint32_t>(value);
  for (size_t i = 0; i < sizeof(Int); ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// A string[k] is a length byte and k characters; a length byte above k means
// the whole field.
std::string_view Text(const uint8_t* p, size_t k) {
  // The view points into the record's bytes without copying them, so it is valid only as long as
  // that buffer is.
  return {reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], k)};
}
void Read(const uint8_t* p, size_t k, std::string& text) { text = Text(p, k); }
// An unchanged text keeps its bytes (an oversize length byte included); a
// new one is cut to k and the bytes behind it stay as they were.
void Write(uint8_t* p, size_t k, const std::string& text) {
  // With k = 20, a stored length byte of 200 reads as 20 characters; if the text still equals
  // those, the 200 stays. This needs the old image in p, which EncodeWith provides.
  if (Text(p, k) == text) return;
  // A text of 25 characters for a string[20] is stored as its first 20 with length byte 20. No k
  // in the tables exceeds 255, so the length fits its byte.
  size_t length = std::min(text.size(), k);
  p[0] = static_cast<uint8_t>(length);
  std::memcpy(p + 1, text.data(), length);
}

// `bytes` must have R::kSize readable bytes; no length is passed to check. The fields are then
// read from the copy in r.raw.
template <typename R, size_t N>
R DecodeWith(const Field<R> (&layout)[N], const uint8_t* bytes) {
  R r;
  std::memcpy(r.raw.data(), bytes, R::kSize);
  for (const Field<R>& f : layout) {
    std::visit([&](auto member) { Read(&r.raw[f.at], f.k, r.*member); }, f.member);
  }
  return r;
}

template <typename R, size_t N>
std::array<uint8_t, R::kSize> EncodeWith(const Field<R> (&layout)[N], const R& r) {
  // Works on a copy, so r.raw keeps the image last decoded, even after fields were changed and
  // encoded.
  auto b = r.raw;
  for (const Field<R>& f : layout) {
    std::visit([&](auto member) { Write(&b[f.at], f.k, r.*member); }, f.member);
  }
  return b;
}

template <typename R, std::integral Int>
constexpr size_t Width(Int R::*, size_t) { return sizeof(Int); }
template <typename R>
constexpr size_t Width(std::string R::*, size_t k) { return 1 + k; }

// Checked when compiled: the fields come in order of offset, none overlaps
// the one before and the last ends inside the record.
template <typename R, size_t N>
constexpr bool InOrderInside(const Field<R> (&layout)[N]) {
  // `end` is the first byte after the previous field. In kHostPlayer the name takes 1 + 20 bytes
  // and ends at 21, so hit_points at 72 passes; an offset of 20 would fail. Gaps are allowed.
  size_t end = 0;
  for (const Field<R>& f : layout) {
    if (f.at < end) return false;
    end = f.at + std::visit([&](auto member) { return Width(member, f.k); }, f.member);
  }
  return end <= R::kSize;
}

// Bytes in the gaps, such as 21..71, are carried only by the raw image. A member missing from this
// table would be neither read nor written, and the check below would not notice it.
constexpr Field<HostPlayer> kHostPlayer[] = {
    {0, &HostPlayer::name, 20},
    {72, &HostPlayer::hit_points},
    {78, &HostPlayer::hit_max},
    {82, &HostPlayer::weapon_name, 20},
    {105, &HostPlayer::forest_fights},
    {107, &HostPlayer::player_fights},
    {109, &HostPlayer::gold},
    {113, &HostPlayer::bank},
    {117, &HostPlayer::defense},
    {119, &HostPlayer::strength},
    {121, &HostPlayer::charm},
    {127, &HostPlayer::level},
    {131, &HostPlayer::armour_name, 20},
    {154, &HostPlayer::dead},
    {155, &HostPlayer::at_inn},
    {156, &HostPlayer::gems},
    {158, &HostPlayer::experience},
    {162, &HostPlayer::sex},
    {179, &HostPlayer::player_class},
    {180, &HostPlayer::horse},
    {210, &HostPlayer::kids},
    {214, &HostPlayer::death_knight_skill},
    {215, &HostPlayer::mystical_skill},
    {216, &HostPlayer::thieving_skill},
    {217, &HostPlayer::death_knight_uses},
    {218, &HostPlayer::mystical_uses},
    {219, &HostPlayer::thieving_uses},
    {221, &HostPlayer::married_to},
    {231, &HostPlayer::spirits},
};
static_assert(InOrderInside(kHostPlayer));

// This layout has no gaps: each field starts where the one before ends, and the last ends at 95,
// the record's size. Widening any field would therefore collide with its neighbour.
constexpr Field<ResidentRecord> kResident[] = {
    {0, &ResidentRecord::name, 20},
    {21, &ResidentRecord::building},
    {22, &ResidentRecord::owns_house},
    {23, &ResidentRecord::house_type},
    {25, &ResidentRecord::house_name, 30},
    {56, &ResidentRecord::horse_in_garage},
    {57, &ResidentRecord::at_home},
    {58, &ResidentRecord::on_crime_team},
    {59, &ResidentRecord::safe_gold},
    {63, &ResidentRecord::bank_gold},
    {67, &ResidentRecord::visited_dark_area},
    {68, &ResidentRecord::prayed},
    {69, &ResidentRecord::seen_priest},
    {70, &ResidentRecord::confessed},
    {71, &ResidentRecord::game_room_used},
    {72, &ResidentRecord::garden_used},
    {73, &ResidentRecord::training_count},
    {74, &ResidentRecord::safe_gems},
    {76, &ResidentRecord::last_robbed},
    {78, &ResidentRecord::last_stolen},
    {80, &ResidentRecord::crimes},
    {82, &ResidentRecord::married_to},
    {84, &ResidentRecord::host_level},
    {86, &ResidentRecord::has_garage},
    {87, &ResidentRecord::has_surveillance},
    {88, &ResidentRecord::has_kids_rooms},
    {89, &ResidentRecord::has_pool},
    {90, &ResidentRecord::has_game_room},
    {91, &ResidentRecord::has_training_room},
    {92, &ResidentRecord::has_garden},
    {93, &ResidentRecord::has_security},
    {94, &ResidentRecord::spare_addition},
};
static_assert(InOrderInside(kResident));

// Also without gaps, from the name's 31 bytes to the last byte at 51.
constexpr Field<HouseType> kHouseType[] = {
    {0, &HouseType::name, 30},
    {31, &HouseType::for_unmarried},
    {32, &HouseType::cost},
    {36, &HouseType::max_safe_gold},
    {40, &HouseType::max_safe_gems},
    {42, &HouseType::available},
    {43, &HouseType::allows_garage},
    {44, &HouseType::allows_surveillance},
    {45, &HouseType::allows_kids_rooms},
    {46, &HouseType::allows_pool},
    {47, &HouseType::allows_game_room},
    {48, &HouseType::allows_training_room},
    {49, &HouseType::allows_garden},
    {50, &HouseType::allows_security},
    {51, &HouseType::spare},
};
static_assert(InOrderInside(kHouseType));

// 256..768 are reserved (two string[255] and one byte) and pass through.
constexpr Field<ConfigRecord> kConfig[] = {
    {0, &ConfigRecord::host_dir, 255},
    {769, &ConfigRecord::cheats_on},
    {770, &ConfigRecord::track_crimes},
    {771, &ConfigRecord::data_version},
    {773, &ConfigRecord::max_house_level},
    {775, &ConfigRecord::host_day},
};
// host_day takes 775 and 776, so the fields end exactly at the size of 777.
static_assert(InOrderInside(kConfig));

}  // namespace

// The decoders need distinct names because they all take the same argument type, and
// DecodeRecord<T> chooses among them; Encode is overloaded on the record, so templates can call it
// for any of the four.
HostPlayer DecodeHostPlayer(const uint8_t* bytes) { return DecodeWith(kHostPlayer, bytes); }
std::array<uint8_t, HostPlayer::kSize> Encode(const HostPlayer& r) { return EncodeWith(kHostPlayer, r); }
ResidentRecord DecodeResident(const uint8_t* bytes) { return DecodeWith(kResident, bytes); }
std::array<uint8_t, ResidentRecord::kSize> Encode(const ResidentRecord& r) { return EncodeWith(kResident, r); }
HouseType DecodeHouseType(const uint8_t* bytes) { return DecodeWith(kHouseType, bytes); }
std::array<uint8_t, HouseType::kSize> Encode(const HouseType& r) { return EncodeWith(kHouseType, r); }
ConfigRecord DecodeConfig(const uint8_t* bytes) { return DecodeWith(kConfig, bytes); }
std::array<uint8_t, ConfigRecord::kSize> Encode(const ConfigRecord& r) { return EncodeWith(kConfig, r); }

}  // namespace welk
