// The built-in house types and the writer of a fresh "houses.dat".
#include "store/files.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "config/config_tool.h"

namespace welk {
namespace {

// Sets no addition: callers switch on the `allows_` flags they want afterwards. Gold comes before
// gems in the arguments, and as both are integers a swapped pair would still compile.
HouseType Model(const char* name, uint8_t for_unmarried, int32_t cost, int32_t max_safe_gold,
                int16_t max_safe_gems, uint8_t available) {
  HouseType house;
  house.name = name;
  house.for_unmarried = for_unmarried;
  house.cost = cost;
  house.max_safe_gold = max_safe_gold;
  house.max_safe_gems = max_safe_gems;
  house.available = available;
  return house;
}

}  // namespace

// Five real models are followed by 21 "Deleted" ones, which are not available and have amounts of
// 0, to fill the list up to kMaxHouseTypes. A model added before the loop takes the place of one
// filler, so the length stays 26.
std::vector<HouseType> BuiltInHouseTypes() {
  std::vector<HouseType> houses;
  houses.push_back(Model("Small Cottage", 1, 100000, 1000000, 10, 1));

  HouseType large = Model("Large Cottage", 0, 1000000, 10000000, 25, 1);
  large.allows_garage = 1;
  large.allows_game_room = 1;
  large.allows_security = 1;
  houses.push_back(large);

  HouseType grand = Model("Grand Cottage", 0, 10000000, 100000000, 100, 1);
  grand.allows_garage = 1;
  grand.allows_surveillance = 1;
  grand.allows_training_room = 1;
  grand.allows_garden = 1;
  grand.allows_security = 1;
  houses.push_back(grand);

  houses.push_back(Model("Shack", 1, 20000, 50000, 0, 1));

  HouseType pad = Model("The Quellbrine Pad", 1, 10000, 5000, 2, 1);
  pad.allows_surveillance = 1;
  pad.allows_pool = 1;
  pad.allows_game_room = 1;
  houses.push_back(pad);

  while (houses.size() < kMaxHouseTypes) houses.push_back(Model("`4Deleted", 0, 0, 0, 0, 0));
  return houses;
}

// The figures repeat those of BuiltInHouseTypes, so a changed price or safe size has to be entered
// in both places.
std::vector<HouseType> UpgradeHouseTypes() {
  return {Model("Shack", 1, 20000, 50000, 0, 1), Model("The Quellbrine Pad", 1, 10000, 5000, 2, 1)};
}

void CreateHouseTypes(ConfigTool& tool, const std::string& dir) {
  WriteLocalLine(tool.env, "`2Now Creating HOUSES.DAT file for v2.00...");
  CreateRecordFile(JoinPath(dir, "houses.dat"), BuiltInHouseTypes());
}

}  // namespace welk
