/*
 * Turns a stream of terminal bytes into a list of console steps. ParseAnsi takes one byte at a
 * time: plain bytes gather into text steps, while an escape sequence collects in the parser until
 * its last byte, when Control turns it into a step or drops it. The open sequence and the current
 * attribute both live in the parser, so one output stream needs the same parser from call to call.
 */
#include "kit/ansi_console.h"

#include <algorithm>
#include <cstdlib>

namespace welk {
namespace {

constexpr char kEsc = 27;
// No sequence the kit sends is longer; a longer one is dropped.
constexpr size_t kMaxSequence = 32;

// ANSI orders the colour bits red, green, blue; PC colours blue, green, red.
int PcColour(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

// An empty field reads as 0 and an empty body still gives one 0, so callers may use values[0]
// without a check.
std::vector<int> Parameters(std::string_view body) {
  std::vector<int> out;
  size_t start = 0;
  while (start <= body.size()) {
    const size_t semicolon = std::min(body.find(';', start), body.size());
    out.push_back(std::atoi(std::string(body.substr(start, semicolon - start)).c_str()));
    start = semicolon + 1;
  }
  return out;
}

// Codes apply from left to right on top of the old attribute: "0;1;33" resets to 7, sets bold,
// then maps ANSI 3 to PC colour 6, giving 14.
int SgrAttribute(int attribute, const std::vector<int>& codes) {
  int foreground = attribute & 7;
  int background = (attribute >> 4) & 7;
  bool bold = (attribute & 8) != 0;
  bool blink = (attribute & 0x80) != 0;
  for (int code : codes) {
    if (code == 0) {
      foreground = 7;
      background = 0;
      bold = false;
      blink = false;
    }
    if (code == 1) bold = true;
    if (code == 5) blink = true;
    if (code >= 30 && code <= 37) foreground = PcColour(code - 30);
    if (code >= 40 && code <= 47) background = PcColour(code - 40);
  }
  return foreground | (bold ? 8 : 0) | background << 4 | (blink ? 0x80 : 0);
}

void Control(AnsiConsoleParser& parser, std::string_view body, char final, std::vector<ConsoleStep>* steps) {
  using Kind = ConsoleStep::Kind;
  const std::vector<int> values = Parameters(body);
  ConsoleStep step;
  switch (final) {
    case 'm':
      parser.attribute = SgrAttribute(parser.attribute, values);
      step.kind = Kind::kAttribute;
      step.attribute = parser.attribute;
      break;
    case 'J':
      if (values[0] != 2) return;
      step.kind = Kind::kClearScreen;
      break;
    case 'K':
      if (values[0] != 2) return;
      step.kind = Kind::kClearLine;
      break;
    case 'H':
    case 'f':
      step.kind = Kind::kMoveTo;
      step.row = std::max(values[0], 1);
      step.column = values.size() > 1 ? std::max(values[1], 1) : 1;
      break;
    case 'r':
      step.kind = Kind::kScrollRegion;
      step.row = values[0];
      step.bottom = values.size() > 1 ? values[1] : 0;
      // A bare "r" or a reversed pair such as "5;2" becomes 0, 0, the whole window.
      if (step.row < 1 || step.bottom < step.row) step.row = step.bottom = 0;
      break;
    default:
      return;
  }
  steps->push_back(step);
}

// A default step is a text step, so a run of plain bytes shares one until another kind follows.
void AddText(std::vector<ConsoleStep>* steps, char c) {
  if (steps->empty() || steps->back().kind != ConsoleStep::Kind::kText) {
    steps->push_back(ConsoleStep{});
  }
  steps->back().text.push_back(c);
}

}  // namespace

void ParseAnsi(AnsiConsoleParser& parser, std::string_view bytes, std::vector<ConsoleStep>* steps) {
  using Kind = ConsoleStep::Kind;
  for (char c : bytes) {
    std::string& seq = parser.pending;
    if (seq.empty()) {
      if (c == kEsc) {
        seq.push_back(c);
      } else {
        AddText(steps, c);
      }
      continue;
    }
    seq.push_back(c);
    if (seq.size() == 2) {
      if (c == '7' || c == '8') {
        ConsoleStep step;
        step.kind = c == '7' ? Kind::kSaveCursor : Kind::kRestoreCursor;
        steps->push_back(step);
      }
      // Only "[" opens a longer sequence; any other second byte ends it here.
      if (c != '[') seq.clear();
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x3F && seq.size() < kMaxSequence) continue;
    // The cut removes ESC, "[" and the final byte: "1;33" is left of a seven-byte colour sequence.
    if (byte >= 0x40 && byte <= 0x7E) Control(parser, std::string_view(seq).substr(2, seq.size() - 3), c, steps);
    seq.clear();
  }
}

}  // namespace welk
