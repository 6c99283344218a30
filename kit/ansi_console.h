// The kit's ANSI output as steps for a console without virtual-terminal
// sequences (Windows consoles before Windows 10 take only calls: a text
// attribute, a cursor position, a fill).
//
// The kit sends a small set of sequences: SGR colours (0, 1, 5, 30-37,
// 40-47), ESC "[2J" (clear), ESC "[H" / ESC "[row;colH" (cursor), ESC "[2K"
// (clear the line), ESC "[top;bottomr" and ESC "[r" (the scroll region that
// keeps the status line), ESC "7" / ESC "8" (save and restore the cursor).
// Each becomes one step; any other sequence is dropped whole, never shown.
// A sequence split between two writes is kept until its end arrives.
#ifndef WELKMORE_KIT_ANSI_CONSOLE_H_
#define WELKMORE_KIT_ANSI_CONSOLE_H_

#include <string>
#include <string_view>
#include <vector>

namespace welk {

struct ConsoleStep {
  enum class Kind {
    kText,           // `text`, CP437 with CR, LF, BS and BEL as controls
    kAttribute,      // `attribute`: PC colours, foreground + 16 x background
    kClearScreen,    // the whole window in the current attribute, cursor home
    kClearLine,      // the cursor's row
    kMoveTo,         // `row`, `column`, counted from 1
    kSaveCursor,
    kRestoreCursor,
    kScrollRegion,   // rows `row`..`bottom`; 0, 0 for the whole window
  };
  Kind kind = Kind::kText;
  std::string text;
  int attribute = 7;
  int row = 1;
  int column = 1;
  int bottom = 0;
  bool operator==(const ConsoleStep&) const = default;
};

struct AnsiConsoleParser {
  std::string pending;  // an unfinished sequence
  int attribute = 7;    // grey on black until a colour comes
};

// Appends the steps `bytes` complete to `steps`.
void ParseAnsi(AnsiConsoleParser& parser, std::string_view bytes, std::vector<ConsoleStep>* steps);

}  // namespace welk

#endif  // WELKMORE_KIT_ANSI_CONSOLE_H_
