// Placeholder until this place is built.
#include "game/house_menu.h"

namespace welk {

void HouseMenu(Game& game) { game.resident.at_home = 0; }

void RenameHouse(Game&) {}
void TakeGems(Game&) {}
void LeaveGems(Game&) {}
void WithdrawGold(Game&, GoldPlace) {}
void DepositGold(Game&, GoldPlace) {}

}  // namespace welk
