#include "game/shared_house.h"

#include <algorithm>

namespace welk {

int16_t SpouseNumber(const Game& game) {
  const int16_t spouse = game.host.married_to;
  if (spouse < 0 || spouse >= kMaxPlayers || spouse == game.player_number) return -1;
  return spouse;
}

HouseChange NameChange(const std::string& house_name) {
  HouseChange change;
  change.house_name = house_name;
  return change;
}

HouseChange SafeMove(int64_t gold, int64_t gems) {
  HouseChange change;
  change.safe_gold = gold;
  change.safe_gems = gems;
  return change;
}

HouseChange AdditionBuilt(uint8_t ResidentRecord::*addition) {
  HouseChange change;
  change.addition = addition;
  return change;
}

void UpdateSpouseRecord(Game& game, TownRecords& records, const HouseChange& change) {
  const int16_t spouse = SpouseNumber(game);
  if (spouse < 0) return;
  ResidentRecord& copy = records.Resident(spouse);
  if (change.house_name) copy.house_name = *change.house_name;
  copy.safe_gold = Clamped<int32_t>(std::max<int64_t>(0, copy.safe_gold + change.safe_gold));
  copy.safe_gems = Clamped<int16_t>(std::max<int64_t>(0, copy.safe_gems + change.safe_gems));
  if (change.addition != nullptr) copy.*change.addition = 1;
}

}  // namespace welk
