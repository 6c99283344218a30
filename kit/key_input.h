// Turning the bytes a terminal sends into the keys the game reads, and the
// line editor's rule for each key.
//
// Enter arrives as CR LF, CR NUL, CR alone or LF alone depending on the
// terminal and the BBS; each is one '\r'. Cursor and function keys arrive as
// ANSI sequences (ESC [ parameters final-byte, or ESC O x); they are no
// answer to anything the game asks, so the decoder drops them whole: a menu
// never sees the "[" and "A" of an arrow key, nor a stand-in key that would
// count as "some other key". A NUL byte is no key either. A lone ESC is the
// Escape key: the reader flushes the decoder when no further byte follows
// within a short wait.
//
// A caller on a UTF-8 terminal types UTF-8: a well-formed sequence becomes
// its CP437 byte when CP437 has the character (é is 0x82), and is dropped
// when it has none. Every other byte of 0x80 and above is a CP437 key as it
// is (a CP437 terminal's own high characters).
#ifndef WELKMORE_KIT_KEY_INPUT_H_
#define WELKMORE_KIT_KEY_INPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace welk {

// How long a reader waits after an ESC (or the first bytes of a UTF-8
// character) for the rest of the sequence.
inline constexpr int kEscapeWaitMillis = 60;

// More keys than this typed ahead are a burst (a flood, a paste), not a
// caller typing ahead by hand: the screens drawn for them are not shown.
inline constexpr size_t kBurstKeys = 64;

struct KeyDecoder {
  enum class Phase { kPlain, kEscape, kCsi, kSs3, kUtf8 };
  Phase phase = Phase::kPlain;
  bool after_cr = false;     // an LF or NUL right after CR belongs to it
  size_t csi_length = 0;
  std::string utf8;          // the bytes of an unfinished UTF-8 character
  size_t utf8_length = 0;    // its length as its first byte gives it
};

// Decodes `bytes` and appends the keys they complete to `keys`.
void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, std::string* keys);

// An ESC, an unfinished sequence or an unfinished UTF-8 character is waiting
// for more bytes.
bool KeyDecoderWaiting(const KeyDecoder& decoder);

// No more bytes came: a waiting ESC becomes the Escape key, an unfinished
// cursor sequence is dropped, the bytes of an unfinished UTF-8 character are
// CP437 keys as they are.
void FlushKeyDecoder(KeyDecoder& decoder, std::string* keys);

// What the line editor does with one key.
enum class LineKey {
  kEnd,      // Enter: the line is done
  kAdded,    // a character appended to the line
  kErased,   // the last character removed (BS or DEL)
  kIgnored,  // nothing changes and nothing is shown
};

// Applies `key` to `line`, which keeps at most `max_length` characters.
// Printable characters (space and above, DEL excluded, CP437 0x80-0xFF
// included) are appended while there is room; BS and DEL erase the last
// one; every other control character (TAB and ESC included) and every
// character past the field's length is ignored, so a stored text never
// holds a control character and never more than its field keeps.
LineKey EditLine(std::string* line, char key, size_t max_length);

}  // namespace welk

#endif  // WELKMORE_KIT_KEY_INPUT_H_
