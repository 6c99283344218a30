// Telnet bytes as strings, for building what a client sends in tests.
#ifndef WELKMORE_TESTS_KIT_TELNET_BYTES_H_
#define WELKMORE_TESTS_KIT_TELNET_BYTES_H_

#include <string>

#include "kit/telnet.h"

namespace welk::telnet_bytes {

// The length-and-fill constructor keeps exactly one byte whatever its value, so a zero byte
// survives where a C string literal would come out empty. The strings join with + into whole
// client sequences.
inline std::string Byte(unsigned char byte) { return std::string(1, static_cast<char>(byte)); }

inline const std::string kIac = Byte(kTelnetIac);
inline const std::string kWill = Byte(kTelnetWill);
inline const std::string kWont = Byte(kTelnetWont);
inline const std::string kDo = Byte(kTelnetDo);
inline const std::string kDont = Byte(kTelnetDont);
inline const std::string kSb = Byte(kTelnetSb);
inline const std::string kSe = Byte(kTelnetSe);
inline const std::string kEcho = Byte(kTelnetEcho);
inline const std::string kSga = Byte(kTelnetSga);
// Given by number, unlike the constants above; the filter tests use this option and the next as
// ones that get refused.
inline const std::string kNaws = Byte(31);
inline const std::string kTtype = Byte(24);

}  // namespace welk::telnet_bytes

#endif  // WELKMORE_TESTS_KIT_TELNET_BYTES_H_
