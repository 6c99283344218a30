/*
 * Runs terminal bytes one at a time through a small state machine that appends finished keys to a
 * string. The state lives in the caller's KeyDecoder, so a sequence split over two DecodeKeys
 * calls still gives one key. When KeyDecoderWaiting returns true and no byte follows,
 * FlushKeyDecoder closes the open sequence.
 */
#include "common/key_input.h"

namespace welk {
namespace {

constexpr char kEsc = 27;
// A longer parameter run is no key sequence a terminal sends; end it.
constexpr size_t kMaxCsiLength = 32;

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
  // The CR has already given the key: CR LF yields one '\r', LF LF two.
  if (after_cr && (c == '\n' || c == '\0')) return;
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
          // This ESC began no sequence, so it is a key itself. The byte after it is decoded
          // afresh, so a second ESC can open a sequence.
          keys->push_back(kEsc);
          decoder.phase = Phase::kPlain;
          PlainByte(decoder, c, keys);
        }
        break;
      case Phase::kCsi:
        // Parameters and intermediates are 0x20-0x3F; a byte 0x40-0x7E ends
        // the sequence. Anything else is no sequence a key sends: end it there.
        if (byte >= 0x20 && byte <= 0x3F && ++decoder.csi_length <= kMaxCsiLength) break;
        keys->push_back(kExtendedKey);
        decoder.phase = Phase::kPlain;
        // The final byte is part of the key and is dropped; a control byte such as CR is not, and
        // still counts as input.
        if (byte < 0x20 || byte > 0x7E) PlainByte(decoder, c, keys);
        break;
      case Phase::kSs3:
        keys->push_back(kExtendedKey);
        decoder.phase = Phase::kPlain;
        break;
    }
  }
}

bool KeyDecoderWaiting(const KeyDecoder& decoder) {
  return decoder.phase != KeyDecoder::Phase::kPlain;
}

void FlushKeyDecoder(KeyDecoder& decoder, std::string* keys) {
  if (decoder.phase == KeyDecoder::Phase::kEscape) {
    keys->push_back(kEsc);
  } else if (decoder.phase != KeyDecoder::Phase::kPlain) {
    keys->push_back(kExtendedKey);
  }
  decoder.phase = KeyDecoder::Phase::kPlain;
}

}  // namespace welk
