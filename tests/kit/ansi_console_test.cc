// The kit's output as steps for a console without virtual-terminal
// sequences: every sequence the kit sends has its step, colours keep the PC
// numbering, and no byte of a sequence is ever shown as text.
#include "kit/ansi_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/terminal_output.h"

namespace welk {
namespace {

using Kind = ConsoleStep::Kind;

ConsoleStep Step(Kind kind) {
  ConsoleStep step;
  step.kind = kind;
  return step;
}
ConsoleStep Text(const std::string& text) {
  ConsoleStep step = Step(Kind::kText);
  step.text = text;
  return step;
}
ConsoleStep Attribute(int attribute) {
  ConsoleStep step = Step(Kind::kAttribute);
  step.attribute = attribute;
  return step;
}
ConsoleStep MoveTo(int row, int column) {
  ConsoleStep step = Step(Kind::kMoveTo);
  step.row = row;
  step.column = column;
  return step;
}
ConsoleStep Region(int top, int bottom) {
  ConsoleStep step = Step(Kind::kScrollRegion);
  step.row = top;
  step.bottom = bottom;
  return step;
}

std::vector<ConsoleStep> Parse(const std::vector<std::string>& chunks) {
  AnsiConsoleParser parser;
  std::vector<ConsoleStep> steps;
  for (const std::string& chunk : chunks) ParseAnsi(parser, chunk, &steps);
  return steps;
}

TEST(AnsiConsole, EachSequenceOfTheKitBecomesItsStep) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<ConsoleStep> steps;
  };
  const std::vector<Case> cases = {
      {{"Hi \xb0\r\n"}, {Text("Hi \xb0\r\n")}},
      {{std::string(kAnsiClearScreen)}, {Step(Kind::kClearScreen), MoveTo(1, 1)}},
      {{"\x1b[25;1H\x1b[2K"}, {MoveTo(25, 1), Step(Kind::kClearLine)}},
      {{"\x1b" "7\x1b[1;24r\x1b" "8"}, {Step(Kind::kSaveCursor), Region(1, 24), Step(Kind::kRestoreCursor)}},
      {{"\x1b[r"}, {Region(0, 0)}},
      {{"a\x1b[", "12;4", "0Hb"}, {Text("a"), MoveTo(12, 40), Text("b")}},  // split across writes
      {{"\x1b[?25l\x1b]junk"}, {Text("junk")}},  // unknown sequences vanish whole
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.chunks), c.steps) << ::testing::PrintToString(c.chunks);
}

TEST(AnsiConsole, ColoursKeepThePcNumbering) {
  // The kit's own colour sequences for every PC colour come back as that
  // colour; the status line's pair sets the background too.
  for (int colour = 0; colour < 32; ++colour) {
    const auto steps = Parse({SgrForColour(colour)});
    ASSERT_EQ(steps.size(), 1u);
    const int blink = colour >= 16 ? 0x80 : 0;
    EXPECT_EQ(steps[0], Attribute((colour & 15) | blink)) << "colour " << colour;
  }
  EXPECT_EQ(Parse({SgrForColours(14, 1)}), std::vector<ConsoleStep>{Attribute(14 | 1 << 4)});
  EXPECT_EQ(Parse({"\x1b[0m"}), std::vector<ConsoleStep>{Attribute(7)});
}

}  // namespace
}  // namespace welk
