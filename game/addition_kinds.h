// The eight additions a house may have: the flag that says one is built, the
// house type's flag that allows it, its name and its price.
//
// One table for every reader: the additions menu builds and prices them, the
// bulletins list the ones built and count their price into a house's worth.
#ifndef WELKMORE_GAME_ADDITION_KINDS_H_
#define WELKMORE_GAME_ADDITION_KINDS_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "store/records.h"

namespace welk {

struct AdditionKind {
  uint8_t ResidentRecord::*built;
  uint8_t HouseType::*allowed;
  std::string_view name;
  int32_t cost;
};

// In the additions menu's order (keys 1 to 8).
inline constexpr std::array<AdditionKind, 8> kAdditionKinds = {{
    {&ResidentRecord::has_garage, &HouseType::allows_garage, "Garage", 10000},
    {&ResidentRecord::has_surveillance, &HouseType::allows_surveillance, "Surveillance Room", 5000000},
    {&ResidentRecord::has_kids_rooms, &HouseType::allows_kids_rooms, "Kids Rooms", 20000},
    {&ResidentRecord::has_pool, &HouseType::allows_pool, "Pool/Sauna", 200000},
    {&ResidentRecord::has_game_room, &HouseType::allows_game_room, "Game Room", 150000},
    {&ResidentRecord::has_training_room, &HouseType::allows_training_room, "Training Room", 175000},
    {&ResidentRecord::has_garden, &HouseType::allows_garden, "Garden", 500000},
    {&ResidentRecord::has_security, &HouseType::allows_security, "Security System", 10000000},
}};

}  // namespace welk

#endif  // WELKMORE_GAME_ADDITION_KINDS_H_
