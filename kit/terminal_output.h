// What the door sends to an ANSI terminal: colour changes and characters.
//
// PC colour numbers and ANSI SGR order the three colour bits oppositely (PC 1
// is blue, SGR 31 is red). Colours 8-15 are 0-7 made bold, 16-31 add blink.
// Every change starts with a reset, since some terminals keep bold across a
// plain colour change. Bytes are CP437, the host game's character set; a
// local console with a UTF-8 locale shows them converted.
#ifndef WELKMORE_KIT_TERMINAL_OUTPUT_H_
#define WELKMORE_KIT_TERMINAL_OUTPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace welk {

// The SGR sequence that selects PC colour `colour` (0..31), e.g. colour 10 is
// ESC "[0;1;32m".
std::string SgrForColour(int colour);

// The SGR sequence for foreground `foreground` (0..15) on background
// `background` (0..7), as used by the local status line.
std::string SgrForColours(int foreground, int background);

// ESC "[2J" ESC "[H": xterm-style terminals do not home the cursor on 2J.
inline constexpr std::string_view kAnsiClearScreen = "\x1b[2J\x1b[H";

// Appends `bytes` (CP437) to `out` as UTF-8. Control characters 0-31 stay as
// they are: the game uses them as controls (CR, LF, BS, BEL, ESC).
void AppendCp437AsUtf8(std::string* out, std::string_view bytes);

// Appends `bytes` (CP437) to `out` as they are, except 0xFF (CP437's
// no-break space), which goes out as a space: on a stream where the kit does
// not speak Telnet itself, a BBS or a client further on may take it for
// Telnet's IAC and lose it and the next byte.
void AppendCp437WithoutIac(std::string* out, std::string_view bytes);

// The CP437 byte (0x80-0xFF) that shows Unicode code point `code`, or -1
// when CP437 has no such character above ASCII.
int Cp437OfCodePoint(uint32_t code);

// Whether the locale named by the first set of LC_ALL, LC_CTYPE and LANG
// (in that order; null or empty means unset) uses UTF-8.
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace welk

#endif  // WELKMORE_KIT_TERMINAL_OUTPUT_H_
