// Fuzzes the Telnet input filter and the key decoder behind it: any bytes,
// cut into reads at fuzzed places, must never leave a command byte sequence
// in the keys and must give the same keys however they are cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/key_input.h"
#include "kit/telnet.h"

namespace {

std::string Keys(std::string_view bytes, size_t cut) {
  welk::TelnetState state;
  welk::KeyDecoder decoder;
  std::string keys;
  std::string reply;
  for (size_t at = 0; at < bytes.size(); at += cut) {
    std::string data;
    welk::TelnetFilterInput(state, bytes.substr(at, cut), &data, &reply);
    welk::DecodeKeys(decoder, data, &keys);
  }
  welk::FlushKeyDecoder(decoder, &keys);
  // Every answer is a complete IAC verb option triple.
  if (reply.size() % 3 != 0) std::abort();
  for (size_t i = 0; i < reply.size(); i += 3) {
    if (static_cast<unsigned char>(reply[i]) != welk::kTelnetIac) std::abort();
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string whole = Keys(bytes, bytes.size() + 1);
  if (Keys(bytes, cut) != whole) std::abort();
  std::string escaped;
  welk::AppendTelnetEscaped(&escaped, bytes);
  // Escaped output read back through the filter is the output itself.
  welk::TelnetState state;
  std::string back;
  std::string reply;
  welk::TelnetFilterInput(state, escaped, &back, &reply);
  if (back != bytes || !reply.empty()) std::abort();
  return 0;
}
