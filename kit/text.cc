/*
 * Sends backtick-coded text to an Env, wraps it, and turns typed keys into lines and numbers. The
 * coloured writers give WalkColours two callbacks, so the caller's and the local console's
 * versions differ only in the Env calls they make. Number reads run in a chain: KitReadLine,
 * ParseKitNumber, then FittingOrZero. Calls to KitReadLine share the queue behind env.TypeAhead(),
 * which is used up before a key is asked for.
 */
#include "kit/text.h"

#include <array>
#include <limits>

#include "kit/key_input.h"

namespace welk {
namespace {

// The position sets the colour, counted from 1: "1" is 1, "0" is 10, "!" is 11 and "%" is 15.
// Reordering the string changes the colours of existing texts.
constexpr std::string_view kCodes = "1234567890!@#$%";

bool IsHexDigit(char c, int* v) {
  if (c >= '0' && c <= '9') { *v = c - '0'; return true; }
  if (c >= 'a' && c <= 'f') { *v = c - 'a' + 10; return true; }
  if (c >= 'A' && c <= 'F') { *v = c - 'A' + 10; return true; }
  return false;
}

}  // namespace

int ColourOfCode(char code) {
  // A table: every text walks through dozens of codes.
  static constexpr auto kTable = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (size_t i = 0; i < kCodes.size(); ++i) table[static_cast<unsigned char>(kCodes[i])] = static_cast<int8_t>(i + 1);
    return table;
  }();
  return kTable[static_cast<unsigned char>(code)];
}

void WriteColour(Env& env, std::string_view text) {
  WalkColours(text, [&](std::string_view s) { env.KitWrite(s); },
              [&](int c) { env.KitSetColour(c); });
}

void WriteColourLine(Env& env, std::string_view text) {
  WriteColour(env, text);
  env.KitWrite("\r\n");
}

void KitWriteLine(Env& env, std::string_view text) {
  env.KitWrite(text);
  env.KitWrite("\r\n");
}

void WriteLocal(Env& env, std::string_view text) {
  WalkColours(text, [&](std::string_view s) { env.LocalWrite(s); },
              [&](int c) { env.LocalSetColour(c); });
}

void WriteLocalLine(Env& env, std::string_view text) {
  WriteLocal(env, text);
  env.LocalWrite("\r\n");
}

std::string StripColour(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      // After a trailing backtick this steps to the end of the text, and the loop's test still
      // stops there.
      ++i;  // drop the backtick and the character after it
      continue;
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string> WrapColourText(std::string_view text, size_t width) {
  std::vector<std::string> lines(1);
  // With width 0, shown would pass the limit at the first stored character and never equal it
  // again, so nothing more would be cut.
  if (width == 0) width = 1;
  size_t shown = 0;                       // characters shown on the line so far
  size_t last_space = std::string::npos;  // in lines.back(), the last space to cut at
  // Kept apart from last_space, which is a byte offset and so counts colour codes too.
  size_t shown_at_space = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::string& line = lines.back();
    if (text[i] == '`') {
      line += text[i];
      if (i + 1 < text.size()) line += text[++i];
      continue;
    }
    if (text[i] == ' ' && shown == width) {
      lines.emplace_back();  // the line is full: the space is the cut
      shown = 0;
      last_space = std::string::npos;
      continue;
    }
    if (shown == width) {
      std::string rest;
      if (last_space != std::string::npos) {
        // Moves the unfinished word to the next line. For "ab cde" at width 4, the "d" finds "ab
        // c" full: rest is "c", the line becomes "ab", and shown drops from 4 to 1.
        rest = line.substr(last_space + 1);
        line.erase(last_space);
        shown -= shown_at_space + 1;
      } else {
        shown = 0;
      }
      lines.push_back(rest);
      // The cut was at the line's last space, so rest holds none.
      last_space = std::string::npos;
    }
    // Fetched again because push_back may have moved the strings, leaving `line` dangling.
    std::string& current = lines.back();
    if (text[i] == ' ') {
      last_space = current.size();
      shown_at_space = shown;
    }
    current += text[i];
    ++shown;
  }
  return lines;
}

std::string YesNoText(int flag) { return flag != 0 ? "`0YES" : "`0NO"; }

void MorePause(Env& env) {
  WriteColour(env, "`0<`2MORE`0>");
  env.KitReadKey();
  // Six backspaces match the six shown characters of "<MORE>"; the colour codes take no room.
  WriteColour(env, "\b\b\b\b\b\b");
  WriteColour(env, "\r\n");
}

void LocalMorePause(Env& env) {
  WriteLocal(env, "`2<`0MORE`2>");
  env.LocalReadKey();
  WriteLocal(env, "\b\b\b\b\b\b");
  WriteLocal(env, "\r\n");
}

std::string KitReadLine(Env& env, size_t max_length) {
  // A reference, so the assignments below change the queue that the next read sees.
  std::string& ahead = env.TypeAhead();
  if (!ahead.empty()) {
    size_t semi = ahead.find(';');
    std::string answer = ahead.substr(0, semi);
    // A queue of "y;3" answers "y" and leaves "3". Without a semicolon the whole queue is the
    // answer and the next read waits for keys.
    ahead = semi == std::string::npos ? std::string() : ahead.substr(semi + 1);
    if (answer.size() > max_length) answer.resize(max_length);
    env.KitWrite(answer);
    env.KitWrite("\r\n");
    return answer;
  }
  std::string line;
  while (true) {
    const char key = env.KitReadKey();
    const LineKey edit = EditLine(&line, key, max_length);
    if (edit == LineKey::kEnd) break;
    if (edit == LineKey::kAdded) env.KitWrite(std::string_view(&key, 1));
    if (edit == LineKey::kErased) env.KitWrite("\b \b");
  }
  env.KitWrite("\r\n");
  // Typing "b;5;3" returns "b" and queues "5;3". A doubled semicolon queues an empty answer for
  // the next read.
  size_t semi = line.find(';');
  if (semi != std::string::npos) {
    ahead = line.substr(semi + 1);
    line.resize(semi);
  }
  return line;
}

// Accepts blanks, sign, "$" and digits in that order, so "-$10" is -16. *value is written only on
// success.
bool ParseKitNumber(std::string_view text, int64_t* value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return false;
  uint64_t magnitude = 0;
  // Both signs share this limit, so negating the magnitude cannot overflow.
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; i < text.size(); ++i) {
    int digit = 0;
    // Letters count as digits only after "$", where the base is 16.
    if (!IsHexDigit(text[i], &digit) || digit >= base) return false;
    // Checked before the step: the product itself could wrap past 2^64.
    if (magnitude > (kLimit - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

int16_t KitReadNumber(Env& env) {
  int64_t value = 0;
  // A typed 40000 gives 0 here but is kept by KitReadLongNumber.
  return ParseKitNumber(KitReadLine(env), &value) ? FittingOrZero<int16_t>(value) : 0;
}

int32_t KitReadLongNumber(Env& env) {
  int64_t value = 0;
  return ParseKitNumber(KitReadLine(env), &value) ? FittingOrZero<int32_t>(value) : 0;
}

int64_t ParseDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t digits = i + ((i < text.size() && (text[i] == '+' || text[i] == '-')) ? 1 : 0);
  if (digits >= text.size()) return 0;
  // Checked first because ParseKitNumber would also take "$10" as 16; here it gives 0.
  for (size_t j = digits; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return 0;
  }
  int64_t value = 0;
  return ParseKitNumber(text.substr(i), &value) ? value : 0;
}

std::string Num(int64_t value) { return std::to_string(value); }

}  // namespace welk
