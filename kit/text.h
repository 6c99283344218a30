// The colour-coded text layer shared by the game and the configuration tool.
//
// Texts carry LORD's backtick colour codes in line: a backtick and one code
// character switch the colour of what follows. The writers here walk a text,
// send its plain parts through an Env and turn the codes into colour changes.
// Colours set by a text stay in force after it. A backtick followed by a
// character that is no code (or by nothing) vanishes together with it and
// changes no colour. Also here: the MORE pause, YES/NO, colour stripping and
// the line editor and number readers every backend shares.
#ifndef WELKMORE_KIT_TEXT_H_
#define WELKMORE_KIT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "kit/env.h"

namespace welk {

// The PC colour selected by backtick code `code`, or -1 for a void code.
int ColourOfCode(char code);

// The colour-code walk behind every writer: `plain(std::string_view)` gets
// each run of characters between codes, `select(int)` each code's colour; a
// void code (and a trailing backtick) calls neither.
template <typename Plain, typename Select>
void WalkColours(std::string_view text, Plain plain, Select select) {
  while (true) {
    const size_t p = text.find('`');
    if (p == std::string_view::npos) break;
    if (p > 0) plain(text.substr(0, p));
    if (p + 1 < text.size()) {
      const int colour = ColourOfCode(text[p + 1]);
      if (colour >= 0) select(colour);
      text.remove_prefix(p + 2);
    } else {
      text.remove_prefix(p + 1);  // a trailing backtick changes nothing
    }
  }
  if (!text.empty()) plain(text);
}

// The game's writers: through the door kit to the caller (and local echo).
void WriteColour(Env& env, std::string_view text);
void WriteColourLine(Env& env, std::string_view text);
// An empty line through the kit.
void KitWriteLine(Env& env, std::string_view text = {});

// The local console's writers (the game's start-up refusal and the tool).
// The line variant ends with CR LF.
void WriteLocal(Env& env, std::string_view text);
void WriteLocalLine(Env& env, std::string_view text = {});

// The text with every backtick and the character after it removed.
std::string StripColour(std::string_view text);

// `text` cut into lines of at most `width` shown characters (colour codes
// take no room), at spaces where it can be, a word longer than a line cut
// where the line ends; the space at a cut is dropped. Colour codes stay
// where they were, so the lines written one after another show the colours
// the whole text shows. An empty text is one empty line.
std::vector<std::string> WrapColourText(std::string_view text, size_t width);

// "`0YES" for a non-zero flag, "`0NO" for zero.
std::string YesNoText(int flag);

// The game's pause: "`0<`2MORE`0>", any key, six backspaces, CR LF.
void MorePause(Env& env);
// The tool's pause on the local console: "`2<`0MORE`2>", same steps.
void LocalMorePause(Env& env);

// The longest line the kit's line editor takes.
inline constexpr size_t kMaxLineLength = 255;

// The kit's line editor for a field of `max_length` characters: a line shows
// exactly what it stores. Printable keys are echoed and kept while the field
// has room; BS or DEL removes the last character (echo BS space BS); Enter
// ends the line and writes a line end; every other key (TAB, ESC and the
// other control characters, a character past the field's length) is neither
// echoed nor kept (key_input.h: EditLine). A ";" ends the answer and the rest
// is kept as typed-ahead answers for the following reads, each cut to the
// length its own read allows.
std::string KitReadLine(Env& env, size_t max_length = kMaxLineLength);

// KitReadLine read as a number: leading blanks, an optional sign, decimal
// digits or "$" and hexadecimal digits. Anything else, and a value that does
// not fit a signed 16-bit field, gives 0.
int16_t KitReadNumber(Env& env);
// The same with a signed 32-bit result.
int32_t KitReadLongNumber(Env& env);

// The number parse behind the two readers: the full value, or false when
// the text is no number or the value does not fit in 64 bits.
bool ParseKitNumber(std::string_view text, int64_t* value);

// A typed `value` for a field of type T: 0 when it does not fit, so an
// amount too large for its field moves nothing instead of wrapping round.
template <typename T>
T FittingOrZero(int64_t value) {
  const bool fits = value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
  return fits ? static_cast<T>(value) : T{0};
}

// The configuration tool's number entry: leading blanks, optional sign,
// decimal digits; anything else (or an empty line) gives 0.
int64_t ParseDecimal(std::string_view text);

// Decimal text of a number, no grouping.
std::string Num(int64_t value);

}  // namespace welk

#endif  // WELKMORE_KIT_TEXT_H_
