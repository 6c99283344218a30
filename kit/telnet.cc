#include "kit/telnet.h"

namespace welk {
namespace {

// A subnegotiation that never ends would swallow every later key; after this
// many bytes the filter gives up on it and reads data again.
constexpr size_t kMaxSubnegotiation = 1024;

void Answer(std::string* reply, unsigned char verb, unsigned char option) {
  reply->push_back(static_cast<char>(kTelnetIac));
  reply->push_back(static_cast<char>(verb));
  reply->push_back(static_cast<char>(option));
}

// The client asks us to start (DO) or stop (DONT) an option of ours.
void OnOurOption(TelnetState& state, bool enable, unsigned char option, std::string* reply) {
  bool* mine = option == kTelnetEcho ? &state.we_echo : option == kTelnetSga ? &state.we_sga : nullptr;
  if (mine == nullptr) {
    if (enable) Answer(reply, kTelnetWont, option);
    return;
  }
  if (*mine == enable) return;  // already so: an acknowledgement, not a request
  *mine = enable;
  Answer(reply, enable ? kTelnetWill : kTelnetWont, option);
}

// The client offers (WILL) or withdraws (WONT) an option of its own.
void OnTheirOption(TelnetState& state, bool enable, unsigned char option, std::string* reply) {
  if (option != kTelnetSga) {
    if (enable) Answer(reply, kTelnetDont, option);
    return;
  }
  if (state.they_sga == enable) return;
  state.they_sga = enable;
  Answer(reply, enable ? kTelnetDo : kTelnetDont, option);
}

}  // namespace

std::string TelnetGreeting() {
  std::string greeting;
  Answer(&greeting, kTelnetWill, kTelnetEcho);
  Answer(&greeting, kTelnetWill, kTelnetSga);
  return greeting;
}

void TelnetFilterInput(TelnetState& state, std::string_view input, std::string* data,
                       std::string* reply) {
  using Phase = TelnetState::Phase;
  for (char c : input) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state.phase) {
      case Phase::kData:
        if (byte == kTelnetIac) {
          state.phase = Phase::kCommand;
        } else {
          data->push_back(c);
        }
        break;
      case Phase::kCommand:
        if (byte == kTelnetIac) {
          data->push_back(c);
          state.phase = Phase::kData;
        } else if (byte >= kTelnetWill) {
          state.verb = byte;
          state.phase = Phase::kOption;
        } else if (byte == kTelnetSb) {
          state.sub_length = 0;
          state.phase = Phase::kSub;
        } else {
          state.phase = Phase::kData;  // NOP, GA, AYT, ...: nothing to pass on
        }
        break;
      case Phase::kOption:
        if (state.verb == kTelnetDo || state.verb == kTelnetDont) {
          OnOurOption(state, state.verb == kTelnetDo, byte, reply);
        } else {
          OnTheirOption(state, state.verb == kTelnetWill, byte, reply);
        }
        state.phase = Phase::kData;
        break;
      case Phase::kSub:
        if (byte == kTelnetIac) {
          state.phase = Phase::kSubCommand;
        } else if (++state.sub_length > kMaxSubnegotiation) {
          state.phase = Phase::kData;
        }
        break;
      case Phase::kSubCommand:
        state.phase = byte == kTelnetSe ? Phase::kData : Phase::kSub;
        break;
    }
  }
}

void AppendTelnetEscaped(std::string* out, std::string_view bytes) {
  for (char c : bytes) {
    out->push_back(c);
    if (static_cast<unsigned char>(c) == kTelnetIac) out->push_back(c);
  }
}

}  // namespace welk
