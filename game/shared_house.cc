/*
 * Carries a change of the caller's copy of a house over to the other copy. A HouseChange describes
 * the change; UpdateSpouseRecord finds the partner, first by LORD's marriage, then by the resident
 * records, and ChangeHouseCopy applies it.
 */
#include "game/shared_house.h"

#include <algorithm>
#include <limits>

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

int16_t FormerSpouseCopy(TownRecords& records, int16_t owner) {
  const ResidentRecord& mine = records.Resident(owner);
  const int16_t former = mine.married_to;
  // The number is checked before it picks a record below.
  if (former < 0 || former >= kMaxPlayers || former == owner || mine.owns_house == 0) return -1;
  const ResidentRecord& theirs = records.Resident(former);
  return theirs.married_to == owner && theirs.owns_house != 0 ? former : -1;
}

void ChangeHouseCopy(ResidentRecord& copy, const HouseChange& change) {
  if (change.house_name) copy.house_name = *change.house_name;
  // Added in 64 bits, so an extreme sum is clamped and cannot wrap: 500 gold and a move of -800
  // leave 0.
  copy.safe_gold = Clamped<int32_t>(std::max<int64_t>(0, copy.safe_gold + change.safe_gold));
  copy.safe_gems = Clamped<int16_t>(std::max<int64_t>(0, copy.safe_gems + change.safe_gems));
  if (change.addition != nullptr) copy.*change.addition = 1;
}

void PocketSafeGems(HostPlayer& seller, int16_t safe_gems) {
  const int64_t gems = static_cast<int64_t>(seller.gems) + safe_gems;
  // A pocket of 32,000 with 1,000 from the safe makes 33,000, so it stays at 32,000.
  if (gems >= 1 && gems <= std::numeric_limits<int16_t>::max()) seller.gems = static_cast<int16_t>(gems);
}

void UpdateSpouseRecord(Game& game, TownRecords& records, const HouseChange& change) {
  int16_t other = SpouseNumber(game);
  // Tried only when LORD names no player as spouse: after a remarriage the change goes to the new
  // spouse alone.
  if (other < 0) other = FormerSpouseCopy(records, game.player_number);
  // A record without a house holds no copy (the spouse sold it at the office).
  if (other >= 0 && records.Resident(other).owns_house != 0) ChangeHouseCopy(records.Resident(other), change);
}

}  // namespace welk
