// The door kit's input: the caller's keys, the local keyboard and the sysop's
// keys beside a socket visit.
#include "kit/door_kit_parts.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kit/text.h"

namespace welk {
namespace door_kit_parts {

// ---- Input ----

DoorKit::Input DoorKit::ReadInput(int timeout_millis) {
  char buffer[4096];
  const int64_t before = NowMillis();
  const long got = platform::ReadSome(input_, buffer, sizeof buffer, timeout_millis);
  if (got < 0) return Input::kClosed;
  if (got == 0) {
    // Nothing followed an ESC: it was the Escape key. A look without a wait
    // decides nothing.
    if (timeout_millis > 0 && KeyDecoderWaiting(decoder_) && NowMillis() - before >= timeout_millis) {
      FlushKeyDecoder(decoder_, &keys_);
    }
    return Input::kNothing;
  }
  const std::string_view bytes(buffer, static_cast<size_t>(got));
  if (!input_telnet_) {
    DecodeKeys(decoder_, bytes, &keys_);
    return Input::kData;
  }
  std::string data;
  std::string reply;
  TelnetFilterInput(telnet_, bytes, &data, &reply);
  if (!reply.empty()) {
    remote_.pending += reply;  // option answers go as they are, unescaped
    SendOutsideLocks(remote_, kStallMillis);
  }
  DecodeKeys(decoder_, data, &keys_);
  return Input::kData;
}

// The sysop's console beside a socket visit: its keys act on the visit and
// never reach the game.
void DoorKit::ReadSysopKeys() {
  char buffer[256];
  const long got = platform::ReadSome(platform::StandardInput(), buffer, sizeof buffer, 0);
  if (got <= 0) return;
  std::vector<SysopKey> keys;
  DecodeSysopKeys(&sysop_pending_, std::string_view(buffer, static_cast<size_t>(got)), &keys);
  for (SysopKey key : keys) TakeSysopKey(key);
}

void DoorKit::TakeSysopKey(SysopKey key) {
  switch (key) {
    case SysopKey::kHangUp:
      EndRun(0, kEjectLine, {});
    case SysopKey::kBreak:
      EndRun(255, {}, {});
    case SysopKey::kMoreTime:
    case SysopKey::kLessTime:
      // A visit without a known limit has no minutes to change.
      if (start_minutes_ < 0) return;
      start_minutes_ += key == SysopKey::kMoreTime ? kSysopTimeStep : -kSysopTimeStep;
      start_minutes_ = std::max(start_minutes_, 0);
      return;
  }
}

// A BBS that lost track of this door (ENiGMA's fault) gives its node to the
// next caller and writes the node's files for that caller: this door's own
// caller is gone then, and it ends as at a hang-up, with the write-back.
// One stat per look, the two files in turn.
void DoorKit::CheckNodeStillOurs() {
  const int64_t now = NowMillis();
  if (now - last_node_look_millis_ < kNodeLookMillis) return;
  last_node_look_millis_ = now;
  WatchedFile& file = node_files_[next_node_file_];
  next_node_file_ = 1 - next_node_file_;
  if (!file.path.empty() && Replaced(file.stamp, StampOf(file.path))) CarrierLost();
}

int DoorKit::WaitMillis(int longest) const {
  const int wait = sysop_view_ ? std::min(longest, kSysopKeyMillis) : longest;
  return KeyDecoderWaiting(decoder_) ? std::min(wait, kEscapeWaitMillis) : wait;
}

bool DoorKit::TakeKey(char* key) {
  if (keys_.empty()) return false;
  *key = keys_.front();
  keys_.erase(0, 1);
  return true;
}

char DoorKit::KitReadKey() {
  if (ended_) throw ProgramEnd{end_code_};
  CheckStops();
  // With a burst of keys already typed ahead (a flood, a paste) the screen
  // drawn since the last key is held back until the input is drained, as
  // curses does: the burst costs one screen, not one per key. A few keys
  // typed ahead still show every screen on the way.
  if (!KitBurstWaiting()) {
    FlushOutput();
  } else {
    Hold(CallerSink());
    if (sysop_view_) Hold(console_);
  }
  int64_t wait_start = NowMillis();
  bool warned = false;
  while (true) {
    CheckStops();
    if (sysop_view_) ReadSysopKeys();
    CheckTimeLimit();
    CheckNodeStillOurs();
    if (status_line_ && MinutesLeft() != status_minutes_) {
      DrawStatusLine();
      FlushOutput();
    }
    char key = 0;
    if (TakeKey(&key)) {
      if (mode_ == Mode::kLocal && key == kBreakKey) EndRun(255, {}, {});
      return key;
    }
    if (input_closed_) CarrierLost();
    const int64_t idle = NowMillis() - wait_start;
    if (idle >= kInactivityMillis) EndRun(0, kInactivityLine, {});
    if (!warned && idle >= kInactivityWarningMillis) {
      warned = true;
      ToCaller("\r\n");
      ToCaller(kInactivityWarning);
      ToCaller("\r\n");
      FlushOutput();
    }
    const int64_t until = (warned ? kInactivityMillis : kInactivityWarningMillis) - idle;
    const int timeout = WaitMillis(static_cast<int>(std::min<int64_t>(until, kWakeMillis)));
    const Input input = ReadInput(timeout);
    if (input == Input::kClosed) input_closed_ = true;
    // A key the decoder drops (an arrow key) still shows the caller is there.
    if (input == Input::kData) {
      wait_start = NowMillis();
      warned = false;
    }
  }
}

bool DoorKit::KitBurstWaiting() {
  // What the stream holds already is taken in without waiting.
  if (keys_.size() <= kBurstKeys && !input_closed_ && ReadInput(0) == Input::kClosed) input_closed_ = true;
  return keys_.size() > kBurstKeys;
}

// One key of the local keyboard; the console is raw for it when it is a
// terminal. The end of input ends the program.
char DoorKit::ReadConsoleKey() {
  const bool terminal = platform::IsTerminal(platform::StandardInput());
  const bool raw_for_key = terminal && !console_raw_ && platform::EnterRawMode();
  struct Restore {
    bool active;
    ~Restore() {
      if (active) platform::RestoreConsoleMode();
    }
  } restore{raw_for_key};
  // The prompt goes out once the console is raw: a key typed on seeing it
  // is not echoed by the terminal.
  Send(console_, kStallMillis);
  while (true) {
    CheckStops();
    char key = 0;
    if (TakeKey(&key)) {
      if (terminal && key == kBreakKey) {
        if (Started()) EndRun(255, {}, {});
        throw ProgramEnd{255};
      }
      return key;
    }
    if (input_closed_) throw ProgramEnd{0};
    if (ReadInput(WaitMillis(kWakeMillis)) == Input::kClosed) input_closed_ = true;
  }
}

char DoorKit::LocalReadKey() {
  // In stdio and socket modes stdin is the caller's, /dev/null or the
  // sysop's keys: there is no local keyboard for the program.
  if (mode_ == Mode::kStdio || mode_ == Mode::kSocket) throw ProgramEnd{0};
  return ReadConsoleKey();
}

void DoorKit::SystemLog(const std::string& line) { platform::WriteSystemLog(line); }

std::string DoorKit::LocalReadLine(int max_length) {
  if (mode_ == Mode::kStdio || mode_ == Mode::kSocket) throw ProgramEnd{0};
  Send(console_, kStallMillis);
  // A typed line is the terminal's own cooked line with its echo and editing.
  const bool cooked_for_line = console_raw_;
  if (cooked_for_line) platform::RestoreConsoleMode();
  struct Raw {
    bool active;
    ~Raw() {
      if (active) platform::EnterRawMode();
    }
  } raw_again{cooked_for_line};
  std::string line;
  while (true) {
    CheckStops();
    char key = 0;
    // The same characters as the caller's line editor keeps: none of
    // control, none past the field.
    if (TakeKey(&key)) {
      if (EditLine(&line, key, static_cast<size_t>(std::max(max_length, 0))) == LineKey::kEnd) return line;
      continue;
    }
    if (input_closed_) {
      if (!line.empty()) return line;
      throw ProgramEnd{0};
    }
    if (ReadInput(WaitMillis(kWakeMillis)) == Input::kClosed) input_closed_ = true;
  }
}

}  // namespace door_kit_parts

using door_kit_parts::kBreakKey;
using door_kit_parts::kEsc;

void DecodeSysopKeys(std::string* pending, std::string_view bytes, std::vector<SysopKey>* keys) {
  for (char c : bytes) {
    std::string& seq = *pending;
    if (seq.empty()) {
      if (c == kEsc) seq.push_back(c);
      if (c == kBreakKey) keys->push_back(SysopKey::kBreak);
      continue;
    }
    seq.push_back(c);
    if (seq.size() == 2) {
      if (c == 'h' || c == 'H') keys->push_back(SysopKey::kHangUp);
      if (c != '[' && c != 'O') seq.clear();
      if (c == kEsc) seq.push_back(c);  // a new sequence begins
      continue;
    }
    // ESC [ or ESC O, then parameters up to the final byte.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x3F && seq.size() < 16) continue;
    if (seq.size() == 3 && c == 'A') keys->push_back(SysopKey::kMoreTime);
    if (seq.size() == 3 && c == 'B') keys->push_back(SysopKey::kLessTime);
    seq.clear();
  }
}

}  // namespace welk
