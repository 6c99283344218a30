// Main Street, the hub of the town, and the first-visit street a caller
// without a house sees instead. Every way out of either ends the visit.
//
// The places the street leads to are one table (StreetPlaces), so the way in
// (EnterTown) and the street itself are the same code whichever places are
// behind the keys: the town's own, or a test's stand-ins.
#ifndef WELKMORE_TOWN_MAIN_STREET_H_
#define WELKMORE_TOWN_MAIN_STREET_H_

#include <functional>

#include "game/game.h"

namespace welk {

// The places reached from Main Street. Each returns to the street (or ends
// the program itself).
struct StreetPlaces {
  std::function<void(Game&)> house;        // Y (and the way in of a caller asleep at home)
  std::function<void(Game&)> real_estate;  // B
  std::function<void(Game&)> church;       // C
  std::function<void(Game&)> law_center;   // H
  std::function<void(Game&)> statistics;   // S
  std::function<void(Game&)> bank;         // F
};

// The town's own places.
const StreetPlaces& TownPlaces();

// Where a visit begins: inside the house for a caller who slept there, on
// Main Street for a house owner, on the first-visit street otherwise.
// Returns when the caller is still at home after the house, or leaves the
// cottage's buy dialogue by an unlisted key; every other way out ends the
// program with ProgramEnd{0}.
void WalkIntoTown(Game& game, const StreetPlaces& places);

// The resident Main Street; never returns (every exit ends the program with
// ProgramEnd{0}). Each place it leads to returns to it.
[[noreturn]] void MainStreet(Game& game, const StreetPlaces& places);
[[noreturn]] void MainStreet(Game& game);

// The street a caller without a house sees, with the way to the Model
// cottage. Returns only when the cottage's buy dialogue is left without a
// purchase by an unlisted key (the visit then ends through EnterTown);
// every other exit ends the program with ProgramEnd{0}.
void FirstVisitStreet(Game& game);

}  // namespace welk

#endif  // WELKMORE_TOWN_MAIN_STREET_H_
