/*
 * Builds the byte strings a terminal receives: SGR colour sequences made from PC colour numbers,
 * and CP437 text as UTF-8 or as plain bytes. One table, kCp437High, serves both directions:
 * AppendCp437AsUtf8 indexes it by byte, Cp437OfCodePoint searches it by code point. The Append
 * functions add to the caller's string, and no state is kept between calls.
 */
#include "kit/terminal_output.h"

#include <cctype>
#include <cstdint>

namespace welk {
namespace {

// ANSI colour index of each PC colour 0-7.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Unicode code points of CP437 bytes 127-255.
constexpr uint16_t kCp437High[129] = {
    0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB,
    0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6,
    0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC,
    0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553,
    0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E,
    0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Lower-cases the name and drops hyphens before searching, so "en_US.UTF-8" and "en_US.utf8" both
// match.
bool NamesUtf8(const char* locale) {
  std::string lower;
  for (const char* p = locale; *p != '\0'; ++p) {
    if (*p != '-') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  return lower.find("utf8") != std::string::npos;
}

}  // namespace

std::string SgrForColour(int colour) {
  std::string sgr = "\x1b[0";
  if (colour & 8) sgr += ";1";
  if (colour & 16) sgr += ";5";
  // The table swaps the red and blue bits: colour 20 is blink (16) plus PC 4, which maps to 1,
  // giving ESC "[0;5;31m".
  sgr += ";3" + std::to_string(kAnsiOfPc[colour & 7]) + "m";
  return sgr;
}

std::string SgrForColours(int foreground, int background) {
  std::string sgr = SgrForColour(foreground & 15);
  // The background goes in before the closing "m": foreground 14 on background 1 gives ESC
  // "[0;1;33;44m".
  sgr.insert(sgr.size() - 1, ";4" + std::to_string(kAnsiOfPc[background & 7]));
  return sgr;
}

void AppendCp437AsUtf8(std::string* out, std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 127) {
      out->push_back(c);
      continue;
    }
    const uint16_t code = kCp437High[byte - 127];
    // No table entry is below 0x80, so one-byte UTF-8 never arises here. 0x00E9 becomes C3 A9,
    // 0x2588 becomes E2 96 88.
    if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    } else {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    }
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

void AppendCp437WithoutIac(std::string* out, std::string_view bytes) {
  for (char c : bytes) out->push_back(static_cast<unsigned char>(c) == 0xFF ? ' ' : c);
}

int Cp437OfCodePoint(uint32_t code) {
  // Byte 127 (the house sign) is DEL to every terminal: never a typed key.
  for (int byte = 128; byte <= 255; ++byte) {
    if (kCp437High[byte - 127] == code) return byte;
  }
  return -1;
}

bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* locale : {lc_all, lc_ctype, lang}) {
    // The first name that is set decides alone: LC_ALL "C" gives false even when LANG names UTF-8.
    if (locale != nullptr && *locale != '\0') return NamesUtf8(locale);
  }
  return false;
}

}  // namespace welk
