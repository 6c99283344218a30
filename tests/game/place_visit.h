// Small pieces the tests of the street, the cottage and the real estate
// office share: running a place to its end and the texts every screen repeats.
#ifndef WELKMORE_TESTS_GAME_PLACE_VISIT_H_
#define WELKMORE_TESTS_GAME_PLACE_VISIT_H_

#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/env.h"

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

}  // namespace welk

#endif  // WELKMORE_TESTS_GAME_PLACE_VISIT_H_
