// A scripted terminal whose random draws are given by the test, for the
// places whose outcome is a draw (the pew, the confessional, the theft's
// search), and the check that a colour-coded text reached the caller.
#ifndef WELKMORE_TESTS_GAME_DRAWN_ENV_H_
#define WELKMORE_TESTS_GAME_DRAWN_ENV_H_

#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "common/text.h"
#include "helpers/memenv/memenv.h"
#include "tests/game/place_visit.h"

namespace welk {

// Base (MemEnv or testing::SleepingEnv) whose Random(n) returns the listed
// results (each 0..n-1) in order, then the seeded generator's.
template <typename Base>
class Drawn : public Base {
 public:
  Drawn(std::string keys, std::deque<int> results) : draws(std::move(results)) {
    this->keys = std::move(keys);
  }

  int Random(int n) override {
    if (draws.empty()) return Base::Random(n);
    const int result = draws.front();
    draws.pop_front();
    EXPECT_LT(result, n) << "a scripted draw beyond Random(" << n << ")";
    return result;
  }

  std::deque<int> draws;
};

using DrawnEnv = Drawn<MemEnv>;

// The caller was sent `text` (colour codes compared as the colours they set
// are dropped from the transcript).
inline bool Shows(const MemEnv& env, std::string_view text) {
  return env.PlainOutput().find(StripColour(text)) != std::string::npos;
}

// How often the caller was sent `text`.
inline int TimesShown(const MemEnv& env, std::string_view text) {
  return Occurrences(env.PlainOutput(), StripColour(text));
}

}  // namespace welk

#endif  // WELKMORE_TESTS_GAME_DRAWN_ENV_H_
