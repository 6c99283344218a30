// The Law Center: reports and trials of crimes committed against the
// caller, the crime-fighting force, its training and the Most Wanted Poster.
#ifndef WELKMORE_GAME_LAW_CENTER_H_
#define WELKMORE_GAME_LAW_CENTER_H_

#include "game/game.h"

namespace welk {

// The Law Center until the caller leaves; returns to Main Street.
void LawCenter(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_LAW_CENTER_H_
