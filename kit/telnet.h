// Telnet for the door's socket connection.
//
// A BBS that hands the door an inherited socket leaves the Telnet protocol to
// the door: commands, option negotiations and subnegotiations arrive mixed
// into the caller's keys and must never reach the game, and a data byte 255
// must be sent doubled. The filter is a state machine fed with whatever each
// read returned, so a sequence split across reads is still removed whole.
//
// Options: we offer ECHO (the game echoes what it wants shown) and
// SUPPRESS-GO-AHEAD, which puts clients into character mode. A client's offer
// of SUPPRESS-GO-AHEAD is accepted; every other option is refused. A request
// is answered only when it asks for a change of state, so two kits can never
// answer each other in a loop.
#ifndef WELKMORE_KIT_TELNET_H_
#define WELKMORE_KIT_TELNET_H_

#include <string>
#include <string_view>

namespace welk {

inline constexpr unsigned char kTelnetIac = 255;
inline constexpr unsigned char kTelnetDont = 254;
inline constexpr unsigned char kTelnetDo = 253;
inline constexpr unsigned char kTelnetWont = 252;
inline constexpr unsigned char kTelnetWill = 251;
inline constexpr unsigned char kTelnetSb = 250;
inline constexpr unsigned char kTelnetSe = 240;
inline constexpr unsigned char kTelnetEcho = 1;
inline constexpr unsigned char kTelnetSga = 3;

struct TelnetState {
  enum class Phase { kData, kCommand, kOption, kSub, kSubCommand };
  Phase phase = Phase::kData;
  unsigned char verb = 0;      // WILL/WONT/DO/DONT awaiting its option byte
  size_t sub_length = 0;       // bytes inside the current subnegotiation
  bool we_echo = true;         // our ECHO and SUPPRESS-GO-AHEAD, offered at start
  bool we_sga = true;
  bool they_sga = false;       // the client's SUPPRESS-GO-AHEAD, once accepted
};

// What the door sends first on a new connection: IAC WILL ECHO, IAC WILL SGA.
std::string TelnetGreeting();

// Feeds bytes read from the client through the filter: the caller's data
// bytes are appended to `data`, answers to the client's requests to `reply`
// (to be sent back as they are).
void TelnetFilterInput(TelnetState& state, std::string_view input, std::string* data,
                       std::string* reply);

// Appends `bytes` to `out` with every byte 255 doubled.
void AppendTelnetEscaped(std::string* out, std::string_view bytes);

}  // namespace welk

#endif  // WELKMORE_KIT_TELNET_H_
