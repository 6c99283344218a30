// Small pieces the tests of the street, the cottage and the real estate
// office share: running a place to its end, the texts every screen repeats
// and the world of the house deals.
#ifndef WELKMORE_TESTS_GAME_PLACE_VISIT_H_
#define WELKMORE_TESTS_GAME_PLACE_VISIT_H_

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/env.h"
#include "common/records.h"
#include "game/game.h"
#include "tests/game/town_fixture.h"

namespace welk {

// The plain text of a pause and of the key that answers it.
inline constexpr std::string_view kPause = "<MORE>\b\b\b\b\b\b\r\n";

// Runs `place`; true when it ended the program (with exit code 0, which is
// checked), false when it returned.
inline bool EndsProgram(const std::function<void()>& place) {
  try {
    place();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 0);
    return true;
  }
  return false;
}

// How often `part` occurs in `text`.
inline int Occurrences(std::string_view text, std::string_view part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The header rule of every screen, plain.
inline std::string PlainRule() {
  std::string rule;
  for (int i = 0; i < 15; ++i) rule += "-=";
  return rule + "-\r\n";
}

// The town's fixture with a couple for the house deals.
class HouseDealTest : public TownTest {
 protected:
  // Bob (1) married to Carol (2) on LORD's records; Carol's resident record
  // becomes `carols`.
  void MarryBobToCarol(const ResidentRecord& carols) {
    HostPlayer bob = TestPlayer("Bob"), carol = TestPlayer("Carol");
    bob.married_to = 2;
    carol.married_to = 1;
    WritePlayers({TestPlayer("Alice"), bob, carol});
    WriteResident(2, carols);
  }

  // Bob's game with is_married as start-up sets it for a caller married to
  // a player or to nobody; every type is sold to the unmarried unless a
  // test says otherwise.
  std::unique_ptr<Game> DealingGame(Env& env) {
    auto game = LoadedGame(env);
    game->is_married = game->host.married_to != -1;
    for (auto& house : game->house_table) house.for_unmarried = 1;
    return game;
  }
};

}  // namespace welk

#endif  // WELKMORE_TESTS_GAME_PLACE_VISIT_H_
