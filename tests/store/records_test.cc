// Byte layouts of the four record types: round trips keep every byte, and
// each named field sits at its offset, little-endian.
#include "store/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace welk {
namespace {

// The generator's sequence is fixed by the C++ standard, so a seed gives the same image on every
// platform and a failure can be repeated from the seed in its message.
template <typename T>
std::array<uint8_t, T::kSize> RandomImage(uint32_t seed) {
  std::mt19937 rng(seed);
  std::array<uint8_t, T::kSize> image;
  for (auto& b : image) b = static_cast<uint8_t>(rng());
  return image;
}

// The type does not appear among the parameters, so callers must name it. Random bytes include
// what normal data rarely has, such as length bytes greater than their field and flags other than
// 0 and 1, and encoding must give these back unchanged.
template <typename T>
void ExpectRoundTrips() {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    auto image = RandomImage<T>(seed);
    auto encoded = Encode(DecodeRecord<T>(image.data()));
    // The whole image is compared, so bytes that belong to no named field count as well. The check
    // ends this helper at the first bad seed, and the next record type is still tested.
    ASSERT_EQ(encoded, image) << "seed " << seed;
  }
}

TEST(Records, RandomImagesRoundTripByteForByte) {
  ExpectRoundTrips<HostPlayer>();
  ExpectRoundTrips<ResidentRecord>();
  ExpectRoundTrips<HouseType>();
  ExpectRoundTrips<ConfigRecord>();
}

TEST(Records, DefaultRecordsEncodeToZeroBytes) {
  // The images are arrays of different sizes and so of different types, which is why the parameter
  // is generic.
  auto zero = [](const auto& image) {
    for (uint8_t b : image) if (b != 0) return false;
    return true;
  };
  EXPECT_TRUE(zero(Encode(HostPlayer{})));
  EXPECT_TRUE(zero(Encode(ResidentRecord{})));
  EXPECT_TRUE(zero(Encode(HouseType{})));
  EXPECT_TRUE(zero(Encode(ConfigRecord{})));
}

TEST(Records, OversizeLengthByteReadsTheWholeFieldOnly) {
  auto image = RandomImage<HostPlayer>(7);
  // The length byte claims 200 characters where the field has room for 20. Decoding must stop at
  // the field's end, or the name would run on into the fields behind it.
  image[0] = 200;  // more than the 20 characters of the field
  std::memcpy(&image[1], "ABCDEFGHIJKLMNOPQRST", 20);
  HostPlayer p = DecodeHostPlayer(image.data());
  EXPECT_EQ(p.name, "ABCDEFGHIJKLMNOPQRST");
  // The false length of 200 is written back, not corrected to 20, because the name was not
  // changed. Records that are read and stored again thus stay identical.
  EXPECT_EQ(Encode(p), image) << "an unchanged name keeps its length byte";

  p.name = "Bob";
  // Setting a new text writes its true length and its characters and no more. "Bob" replaces the
  // length and bytes 1 to 3, while bytes 4 to 20 keep "DEFGHIJKLMNOPQRST".
  auto changed = Encode(p);
  EXPECT_EQ(changed[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&changed[1]), 20), "BobDEFGHIJKLMNOPQRST")
      << "the bytes behind the new text stay";
}

TEST(Records, NewStringsAreCutToTheField) {
  ResidentRecord r;
  // Both texts are too long for their fields: 40 characters are cut to 30 and 25 to 20. Cutting is
  // silent, and the length byte tells the stored length, not the one asked for.
  r.house_name = std::string(40, 'h');
  r.name = std::string(25, 'n');
  auto image = Encode(r);
  EXPECT_EQ(image[0], 20);
  // The name takes byte 0 for its length and 1 to 20 for its text, so 21 is the first byte behind
  // it. The house name likewise starts at 25 and ends at 55. Both neighbours were 0 before and
  // must stay so.
  EXPECT_EQ(image[21], 0) << "the name does not spill into building";
  EXPECT_EQ(image[25], 30);
  EXPECT_EQ(image[56], 0) << "the house name does not spill into horse_in_garage";
  ResidentRecord back = DecodeResident(image.data());
  EXPECT_EQ(back.name, std::string(20, 'n'));
  EXPECT_EQ(back.house_name, std::string(30, 'h'));
}

// One named field: what to set, where its bytes go and how to see it decoded.
template <typename T>
struct FieldCase {
  const char* name;
  size_t offset;
  // The bytes expected from the offset on. For a string these are the length and the text alone,
  // so the rest of the field counts as outside and must keep its old contents.
  std::vector<uint8_t> bytes;
  std::function<void(T&)> set;
  std::function<bool(const T&)> decoded;
};

// The value is made unsigned first so that negative numbers shift in a defined way. The width
// comes from the type: a two-byte 0x1718 gives 18 17, and a one-byte -7 gives F9.
template <typename V>
std::vector<uint8_t> LittleEndian(V value) {
  std::vector<uint8_t> out;
  auto u = static_cast<std::make_unsigned_t<V>>(value);
  for (size_t i = 0; i < sizeof(V); ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
  return out;
}

// The length goes into a single byte, so texts of up to 255 characters can be described; the
// longest one used below is exactly that long.
std::vector<uint8_t> StringBytes(const std::string& text) {
  std::vector<uint8_t> out(text.size() + 1);
  out[0] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) out[i + 1] = static_cast<uint8_t>(text[i]);
  return out;
}

// The lambdas capture nothing, so the value must be usable without a capture, as the literals
// below are. Casting to the field's own type in both the setter and the check makes 0xF5 compare
// equal even if the field is a signed byte.
#define NUM(T, field, offset, value)                                                 \
  FieldCase<T> {                                                                     \
    #field, offset, LittleEndian<decltype(T::field)>(value),                         \
        [](T& r) { r.field = static_cast<decltype(T::field)>(value); },              \
        [](const T& r) { return r.field == static_cast<decltype(T::field)>(value); } \
  }
// The text expression is pasted in three times and evaluated anew at each place, so it must give
// the same string every time. That also lets a constructed std::string be used without a capture.
#define STR(T, field, offset, text)                                                   \
  FieldCase<T> {                                                                      \
    #field, offset, StringBytes(text), [](T& r) { r.field = text; },                   \
        [](const T& r) { return r.field == text; }                                    \
  }

// Sets each field on a random image and checks that exactly its bytes change
// to the expected ones, and that decoding the result gives the value back.
template <typename T>
void ExpectFields(const std::vector<FieldCase<T>>& cases) {
  for (const FieldCase<T>& c : cases) {
    // Every case starts again from the same image, so a change made for one field cannot hide or
    // cause a failure in the next. On a random background a write to the wrong place is likely to
    // show, where on zeros a stray 0 would not.
    auto image = RandomImage<T>(99);
    T record = DecodeRecord<T>(image.data());
    c.set(record);
    auto out = Encode(record);
    for (size_t i = 0; i < out.size(); ++i) {
      // For house_type at offset 23 with two bytes, positions 23 and 24 are compared with the
      // expected bytes and all others with the starting image.
      bool inside = i >= c.offset && i < c.offset + c.bytes.size();
      uint8_t want = inside ? c.bytes[i - c.offset] : image[i];
      ASSERT_EQ(out[i], want) << c.name << ": byte " << i;
    }
    // The bytes could be right while decoding is wrong, so the result is decoded again and the
    // field is compared with the value that was set.
    EXPECT_TRUE(c.decoded(DecodeRecord<T>(out.data()))) << c.name;
  }
}

TEST(Records, HostPlayerFieldOffsets) {
  using P = HostPlayer;
  // Gaps between the offsets are bytes without a case here, and they must come through unchanged.
  // Negative values check the sign: a bank of -123456789 is stored as EB 32 A4 F8 at 113 to 116.
  ExpectFields<P>({
      STR(P, name, 0, "Seth Able"),
      NUM(P, hit_points, 72, 0x1234),
      NUM(P, hit_max, 78, -2),
      STR(P, weapon_name, 82, "Death Sword"),
      NUM(P, forest_fights, 105, 0x0A0B),
      NUM(P, player_fights, 107, 0x0C0D),
      NUM(P, gold, 109, 0x11223344),
      NUM(P, bank, 113, -123456789),
      NUM(P, defense, 117, 0x2122),
      NUM(P, strength, 119, 0x2324),
      NUM(P, charm, 121, 0x2526),
      NUM(P, level, 127, 0x2728),
      STR(P, armour_name, 131, "Full Body Armour"),
      NUM(P, dead, 154, 5),
      NUM(P, at_inn, 155, 0xF5),
      NUM(P, gems, 156, 0x3132),
      NUM(P, experience, 158, 0x41424344),
      NUM(P, sex, 162, 0xF5),
      NUM(P, player_class, 179, 0xF3),
      NUM(P, horse, 180, 0x5152),
      NUM(P, kids, 210, 0x5354),
      NUM(P, death_knight_skill, 214, 0xE1),
      NUM(P, mystical_skill, 215, 0xE2),
      NUM(P, thieving_skill, 216, 0xE3),
      NUM(P, death_knight_uses, 217, 0xE4),
      NUM(P, mystical_uses, 218, 0xE5),
      NUM(P, thieving_uses, 219, 0xE6),
      NUM(P, married_to, 221, -1),
      NUM(P, spirits, 231, 0xE7),
  });
}

TEST(Records, ResidentFieldOffsets) {
  using R = ResidentRecord;
  // These offsets must agree with the numbers written out in other tests, such as safe_gold at 59.
  // The last field sits at 94, the final byte of the 95-byte record, so a field that grows would
  // move or overrun its neighbours.
  ExpectFields<R>({
      STR(R, name, 0, "`7Unknown"),
      NUM(R, building, 21, 0xA1),
      NUM(R, owns_house, 22, 0xA2),
      NUM(R, house_type, 23, 0x1718),
      STR(R, house_name, 25, "`7UNUSED"),
      NUM(R, horse_in_garage, 56, 0xA3),
      NUM(R, at_home, 57, 0xA4),
      NUM(R, on_crime_team, 58, 0xA5),
      NUM(R, safe_gold, 59, 0x11223344),
      NUM(R, bank_gold, 63, -987654321),
      NUM(R, visited_dark_area, 67, 0xB1),
      NUM(R, prayed, 68, 0xB2),
      NUM(R, seen_priest, 69, 0xB3),
      NUM(R, confessed, 70, 0xB4),
      NUM(R, game_room_used, 71, 0xB5),
      NUM(R, garden_used, 72, 0xB6),
      NUM(R, training_count, 73, -7),
      NUM(R, safe_gems, 74, 0x3132),
      NUM(R, last_robbed, 76, -1),
      NUM(R, last_stolen, 78, 0x3334),
      NUM(R, crimes, 80, 0x3536),
      NUM(R, married_to, 82, 0x3738),
      NUM(R, host_level, 84, 0x393A),
      NUM(R, has_garage, 86, 0xC1),
      NUM(R, has_surveillance, 87, 0xC2),
      NUM(R, has_kids_rooms, 88, 0xC3),
      NUM(R, has_pool, 89, 0xC4),
      NUM(R, has_game_room, 90, 0xC5),
      NUM(R, has_training_room, 91, 0xC6),
      NUM(R, has_garden, 92, 0xC7),
      NUM(R, has_security, 93, 0xC8),
      NUM(R, spare_addition, 94, 0xC9),
  });
}

TEST(Records, HouseTypeFieldOffsets) {
  using H = HouseType;
  // The cost, at 32 to 35, starts right behind the single byte at 31, so the numbers are packed
  // without padding. A plain copy of a C++ struct with default alignment need not match such a
  // layout.
  ExpectFields<H>({
      STR(H, name, 0, "`0Small Cottage"),
      NUM(H, for_unmarried, 31, 0xA1),
      NUM(H, cost, 32, 0x11223344),
      NUM(H, max_safe_gold, 36, 0x55667788),
      NUM(H, max_safe_gems, 40, 0x199A),
      NUM(H, available, 42, 0xA2),
      NUM(H, allows_garage, 43, 0xB1),
      NUM(H, allows_surveillance, 44, 0xB2),
      NUM(H, allows_kids_rooms, 45, 0xB3),
      NUM(H, allows_pool, 46, 0xB4),
      NUM(H, allows_game_room, 47, 0xB5),
      NUM(H, allows_training_room, 48, 0xB6),
      NUM(H, allows_garden, 49, 0xB7),
      NUM(H, allows_security, 50, 0xB8),
      NUM(H, spare, 51, 0xB9),
  });
}

TEST(Records, ConfigFieldOffsets) {
  using C = ConfigRecord;
  // The directory is tested twice: the short text must leave the rest of its field alone, and the
  // one of 255 characters has the greatest length its byte can hold and fills bytes 0 to 255.
  ExpectFields<C>({
      STR(C, host_dir, 0, "C:\\BBS\\LORD\\"),
      STR(C, host_dir, 0, std::string(255, 'd')),
      NUM(C, cheats_on, 769, 0xA1),
      NUM(C, track_crimes, 770, 0xA2),
      NUM(C, data_version, 771, 20),
      NUM(C, max_house_level, 773, 0x0D0E),
      NUM(C, host_day, 775, -3),
  });
}

}  // namespace
}  // namespace welk
