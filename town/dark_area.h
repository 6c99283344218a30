// The dark area behind the church's altar, where a hooded man sells crimes
// against other residents: a kidnapped child, half of a safe's gold, and
// throwing a sleeper out of their house.
// Each crime is one move on the victim's record as it is on disk now, with
// the price taken and the caller's gain and evidence stored in the same
// move, so an end of the program never gives a crime for free or doubles
// it; a victim who is the caller is changed once. Every crime mails its
// victim after the move.
#ifndef WELKMORE_TOWN_DARK_AREA_H_
#define WELKMORE_TOWN_DARK_AREA_H_

#include "game/game.h"

namespace welk {

// Once a day, and never for a member of the Law Center's force; returns to
// the church.
void DarkArea(Game& game);

}  // namespace welk

#endif  // WELKMORE_TOWN_DARK_AREA_H_
