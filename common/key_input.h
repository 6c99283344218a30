// Turning the bytes a terminal sends into the keys the game reads.
//
// Enter arrives as CR LF, CR NUL, CR alone or LF alone depending on the
// terminal and the BBS; each is one '\r'. Cursor and function keys arrive as
// ANSI sequences (ESC [ parameters final-byte, or ESC O x); each is one
// kExtendedKey, so a menu never sees the "[" and "A" of an arrow key. A lone
// ESC is the Escape key: the reader flushes the decoder when no further byte
// follows within a short wait.
#ifndef WELKMORE_COMMON_KEY_INPUT_H_
#define WELKMORE_COMMON_KEY_INPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace welk {

// The key a cursor or function key is read as: NUL, which no prompt knows
// and the line editor shows as ".".
inline constexpr char kExtendedKey = '\0';

// How long a reader waits after an ESC for the rest of a sequence.
inline constexpr int kEscapeWaitMillis = 60;

struct KeyDecoder {
  enum class Phase { kPlain, kEscape, kCsi, kSs3 };
  Phase phase = Phase::kPlain;
  bool after_cr = false;     // an LF or NUL right after CR belongs to it
  size_t csi_length = 0;
};

// Decodes `bytes` and appends the keys they complete to `keys`.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, std::string* keys);

// An ESC or an unfinished sequence is waiting for more bytes.
bool KeyDecoderWaiting(const KeyDecoder& decoder);

// No more bytes came: a waiting ESC becomes the Escape key, an unfinished
// sequence one kExtendedKey.
void FlushKeyDecoder(KeyDecoder& decoder, std::string* keys);

}  // namespace welk

#endif  // WELKMORE_COMMON_KEY_INPUT_H_
