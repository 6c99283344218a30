#include "kit/key_input.h"

#include <cstdint>

#include "kit/terminal_output.h"

namespace welk {
namespace {

constexpr char kEsc = 27;
constexpr char kBackspace = 8;
constexpr char kDelete = 127;
// A longer parameter run is no key sequence a terminal sends; end it.
constexpr size_t kMaxCsiLength = 32;

// The length of the UTF-8 character that `lead` begins, or 0 when `lead`
// begins none (ASCII, a continuation byte, or a lead byte of an overlong or
// out-of-range form).
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow the bytes in `so_far` of a UTF-8 character:
// the second byte is narrowed so that overlong forms, surrogates and code
// points past U+10FFFF are no character.
bool Utf8Continues(const std::string& so_far, unsigned char byte) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (so_far.size() == 1) {
    switch (static_cast<unsigned char>(so_far[0])) {
      case 0xE0: low = 0xA0; break;
      case 0xED: high = 0x9F; break;
      case 0xF0: low = 0x90; break;
      case 0xF4: high = 0x8F; break;
      default: break;
    }
  }
  return byte >= low && byte <= high;
}

void TakeUtf8(KeyDecoder& decoder, std::string* keys) {
  const std::string& bytes = decoder.utf8;
  uint32_t code = static_cast<unsigned char>(bytes[0]) & (0x7F >> bytes.size());
  for (size_t i = 1; i < bytes.size(); ++i) code = (code << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  const int cp437 = Cp437OfCodePoint(code);
  if (cp437 >= 0) keys->push_back(static_cast<char>(cp437));
  decoder.utf8.clear();
  decoder.phase = KeyDecoder::Phase::kPlain;
}

// The bytes of a broken UTF-8 character were CP437 after all.
void GiveBackUtf8(KeyDecoder& decoder, std::string* keys) {
  keys->append(decoder.utf8);
  decoder.utf8.clear();
  decoder.phase = KeyDecoder::Phase::kPlain;
}

void PlainByte(KeyDecoder& decoder, char c, std::string* keys) {
  const bool after_cr = decoder.after_cr;
  decoder.after_cr = false;
  if (c == kEsc) {
    decoder.phase = KeyDecoder::Phase::kEscape;
    return;
  }
  if (c == '\r') {
    decoder.after_cr = true;
    keys->push_back('\r');
    return;
  }
  if (c == '\0') return;
  if (after_cr && c == '\n') return;
  if (const size_t length = Utf8Length(static_cast<unsigned char>(c))) {
    decoder.phase = KeyDecoder::Phase::kUtf8;
    decoder.utf8.assign(1, c);
    decoder.utf8_length = length;
    return;
  }
  keys->push_back(c == '\n' ? '\r' : c);
}

}  // namespace

void DecodeKeys(KeyDecoder& decoder, std::string_view bytes, std::string* keys) {
  using Phase = KeyDecoder::Phase;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (decoder.phase) {
      case Phase::kPlain:
        PlainByte(decoder, c, keys);
        break;
      case Phase::kEscape:
        if (c == '[') {
          decoder.phase = Phase::kCsi;
          decoder.csi_length = 0;
        } else if (c == 'O') {
          decoder.phase = Phase::kSs3;
        } else {
          keys->push_back(kEsc);
          decoder.phase = Phase::kPlain;
          PlainByte(decoder, c, keys);
        }
        break;
      case Phase::kCsi:
        // Parameters and intermediates are 0x20-0x3F; a byte 0x40-0x7E ends
        // the sequence. Anything else is no sequence a key sends: end it there.
        if (byte >= 0x20 && byte <= 0x3F && ++decoder.csi_length <= kMaxCsiLength) break;
        decoder.phase = Phase::kPlain;
        if (byte < 0x20 || byte > 0x7E) PlainByte(decoder, c, keys);
        break;
      case Phase::kSs3:
        decoder.phase = Phase::kPlain;
        break;
      case Phase::kUtf8:
        if (!Utf8Continues(decoder.utf8, byte)) {
          GiveBackUtf8(decoder, keys);
          PlainByte(decoder, c, keys);
          break;
        }
        decoder.utf8.push_back(c);
        if (decoder.utf8.size() == decoder.utf8_length) TakeUtf8(decoder, keys);
        break;
    }
  }
}

bool KeyDecoderWaiting(const KeyDecoder& decoder) {
  return decoder.phase != KeyDecoder::Phase::kPlain;
}

void FlushKeyDecoder(KeyDecoder& decoder, std::string* keys) {
  if (decoder.phase == KeyDecoder::Phase::kEscape) keys->push_back(kEsc);
  if (decoder.phase == KeyDecoder::Phase::kUtf8) GiveBackUtf8(decoder, keys);
  decoder.phase = KeyDecoder::Phase::kPlain;
}

LineKey EditLine(std::string* line, char key, size_t max_length) {
  const auto code = static_cast<unsigned char>(key);
  if (key == '\r' || key == '\n') return LineKey::kEnd;
  if (key == kBackspace || key == kDelete) {
    if (line->empty()) return LineKey::kIgnored;
    line->pop_back();
    return LineKey::kErased;
  }
  if (code < 32 || line->size() >= max_length) return LineKey::kIgnored;
  line->push_back(key);
  return LineKey::kAdded;
}

}  // namespace welk
