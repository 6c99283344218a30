// The Law Center: reports and trials of crimes committed against the
// caller, the crime-fighting force, its training and the Most Wanted Poster.
// A trial is judged on the accused's records as they are on disk and moves
// exactly what is there (gold, a child) to the caller in one move that also
// clears the evidence it used, so each crime is avenged once.
#ifndef WELKMORE_TOWN_LAW_CENTER_H_
#define WELKMORE_TOWN_LAW_CENTER_H_

#include "game/game.h"

namespace welk {

// The Law Center until the caller leaves; returns to Main Street.
void LawCenter(Game& game);

}  // namespace welk

#endif  // WELKMORE_TOWN_LAW_CENTER_H_
