#include "common/door_kit.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "common/control_file.h"
#include "common/drop_file.h"
#include "common/env.h"
#include "common/files.h"
#include "common/key_input.h"
#include "common/platform.h"
#include "common/telnet.h"
#include "common/terminal_output.h"
#include "common/text.h"

namespace welk {
namespace {

using platform::Stream;
using platform::StreamKind;

constexpr std::string_view kCarrierLine = "Carrier Dropped, returning to BBS.";
constexpr std::string_view kInactivityLine = "INACTIVITY TIMEOUT!";
constexpr std::string_view kInactivityWarning = "\aAre you still there? Press a key within 30 seconds.";
constexpr std::string_view kEjectLine =
    "The SYSOP has terminated the game and is returning you to the BBS!";

constexpr int64_t kInactivityMillis = 3 * 60 * 1000;
constexpr int64_t kInactivityWarningMillis = kInactivityMillis - 30 * 1000;
// The wait loop wakes at least this often to keep the status line's minutes
// and the time limit current.
constexpr int kWakeMillis = 1000;
// With a sysop's console beside the caller's stream, the console is looked
// at this often.
constexpr int kSysopKeyMillis = 50;
// A caller that takes nothing for this long while we send is gone.
constexpr int kStallMillis = 60 * 1000;
// At an end the kit's last line must not hold the program up.
constexpr int kEndStallMillis = 2000;
// A screen is far smaller; this only bounds the buffer of a runaway writer.
constexpr size_t kFlushThreshold = 64 * 1024;
constexpr char kBreakKey = 3;  // Ctrl-C on the raw console
constexpr char kEsc = 27;

// The node digits of "node" + digits + ".dat" (any case) as written, so that
// "info." + node is the file the game reads; "" for any other name.
std::string NodeOfControlFile(const std::string& name) {
  if (name.size() < 9 || name.size() > 11) return {};
  const std::string digits = name.substr(4, name.size() - 8);
  return digits.find_first_not_of("0123456789") == std::string::npos ? digits : std::string();
}

// One output stream: the caller's, or the local console.
struct Sink {
  Stream stream;
  bool telnet = false;  // byte 255 doubled
  bool utf8 = false;    // CP437 shown as UTF-8
  bool ansi = true;     // colour and cursor sequences are sent
  bool broken = false;  // a write failed: the rest is dropped
  int colour = -1;      // the colour last selected, -1 unknown
  std::string pending;
};

bool Open(const Sink& sink) { return !sink.broken && sink.stream.kind != StreamKind::kNone; }

void Append(Sink& sink, std::string_view bytes) {
  if (!Open(sink)) return;
  if (sink.utf8) {
    AppendCp437AsUtf8(&sink.pending, bytes);
  } else if (sink.telnet) {
    AppendTelnetEscaped(&sink.pending, bytes);
  } else {
    sink.pending.append(bytes);
  }
}

// Control sequences are ASCII and never escaped or converted.
void AppendControl(Sink& sink, std::string_view sequence) {
  if (!Open(sink) || !sink.ansi) return;
  sink.pending.append(sequence);
}

// Sends what is pending in as few writes as the stream takes. Returns false
// when the stream failed (the sink is then broken).
bool Send(Sink& sink, int stall_limit_millis) {
  size_t done = 0;
  int stalled = 0;
  while (done < sink.pending.size() && !sink.broken) {
    const long sent =
        platform::WriteSome(sink.stream, sink.pending.data() + done, sink.pending.size() - done);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      stalled = 0;
      continue;
    }
    if (sent == 0 && stalled < stall_limit_millis) {
      platform::WaitWritable(sink.stream, 100);
      stalled += 100;
      continue;
    }
    sink.broken = true;
  }
  sink.pending.clear();
  return !sink.broken;
}

enum class Mode { kConsole, kLocal, kStdio, kSocket };

class DoorKit;
DoorKit* g_active = nullptr;

class DoorKit final : public Env {
 public:
  DoorKit();
  ~DoorKit() override { Shutdown(); }

  void KitStart(const std::string& control_file) override;
  void ApplyKitSettings(const KitSettings& settings) override;
  int MinutesLeft() override;
  void KitWrite(std::string_view bytes) override;
  void KitSetColour(int colour) override;
  void KitClearScreen() override;
  char KitReadKey() override;
  void LocalWrite(std::string_view bytes) override;
  void LocalSetColour(int colour) override;
  void LocalClearScreen() override;
  void LocalGotoXY(int column, int row) override;
  char LocalReadKey() override;
  std::string LocalReadLine(int max_length) override;
  int64_t NowMillis() override;
  LocalTime Now() override;
  void SleepMillis(int millis) override;
  void CheckEndWhileWaiting() override;
  int Random(int n) override;

  // Sends what is left and puts the console back; runs once, never throws.
  void Shutdown();

 private:
  enum class Input { kData, kNothing, kClosed };

  Sink& CallerSink() { return mode_ == Mode::kStdio || mode_ == Mode::kSocket ? remote_ : console_; }
  bool Started() const { return mode_ != Mode::kConsole; }
  // The console shows the caller's screen: local mode, or the sysop's view.
  bool ConsoleIsScreen() const { return mode_ == Mode::kLocal || sysop_view_; }

  // The caller's screen, and the sysop's view of it.
  void ToCaller(std::string_view bytes);
  void ControlToCaller(std::string_view sequence);

  [[noreturn]] void Refuse(const std::string& line);
  void StartLocal(bool status_line);
  void StartStdio();
  void StartSocket(int64_t handle, const std::string& drop_path, bool status_line);
  void UseStderrAsConsole();
  void StartScreen(bool status_line);

  void FlushOutput();
  void CheckStops();
  void CheckTimeLimit();
  [[noreturn]] void CarrierLost();
  [[noreturn]] void EndRun(int code, std::string_view caller_line, std::string_view local_line);

  Input ReadInput(int timeout_millis);
  void ReadSysopKeys();
  void TakeSysopKey(SysopKey key);
  int WaitMillis(int longest) const;
  bool TakeKey(char* key);
  char ReadConsoleKey();

  void MeasureConsole();
  void SetUpStatusLine();
  void DrawStatusLine();

  Mode mode_ = Mode::kConsole;
  Sink console_;
  Sink remote_;

  Stream input_ = platform::StandardInput();
  bool input_telnet_ = false;
  bool input_closed_ = false;
  std::string keys_;
  KeyDecoder decoder_;
  TelnetState telnet_;
  bool console_raw_ = false;  // local mode and the sysop's view keep the console raw

  bool sysop_view_ = false;
  std::string sysop_pending_;

  KitSettings settings_;
  int node_ = 0;
  bool status_line_ = false;
  int rows_ = 25;
  int columns_ = 80;
  int status_minutes_ = -2;

  int64_t start_millis_ = 0;
  int start_minutes_ = -1;

  bool ended_ = false;
  int end_code_ = 0;
  bool shut_down_ = false;
  std::mt19937 rng_;
};

void ShutdownAtExit() {
  if (g_active != nullptr) g_active->Shutdown();
  platform::RestoreConsoleMode();
}

DoorKit::DoorKit() {
  console_.stream = platform::StandardOutput();
  console_.utf8 = platform::PrepareConsoleOutput(console_.stream);
  rng_.seed(platform::ClockSeed());
  start_millis_ = NowMillis();
  g_active = this;
}

void DoorKit::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  if (g_active == this) g_active = nullptr;
  Send(remote_, kEndStallMillis);
  if (ConsoleIsScreen()) {
    if (status_line_) {
      AppendControl(console_, "\x1b[r\x1b[" + Num(rows_) + ";1H\x1b[0m\x1b[2K");
    } else {
      AppendControl(console_, "\x1b[0m");
    }
  }
  Send(console_, kEndStallMillis);
  platform::RestoreConsoleMode();
}

// ---- Starting the kit ----

void DoorKit::Refuse(const std::string& line) {
  Sink errors;
  errors.stream = platform::StandardError();
  Append(errors, line + "\r\n");
  Send(errors, kEndStallMillis);
  throw ProgramEnd{0};
}

void DoorKit::KitStart(const std::string& control_file) {
  Send(console_, kStallMillis);  // what the console got before goes first
  const std::string node = NodeOfControlFile(control_file);
  node_ = node.empty() ? 0 : std::stoi(node);
  start_millis_ = NowMillis();
  DropFile drop;
  drop.comm = CommKind::kStandard;
  std::string drop_path;
  bool status_line = true;
  // Without a control file a terminal on stdin is the sysop's console.
  bool local = platform::IsTerminal(platform::StandardInput());
  if (const auto lines = ReadTextLines(ResolveFileName(control_file))) {
    const ControlFile control = ParseControlFile(*lines);
    status_line = control.status_line;
    local = control.type == DropFileType::kLocal;
    if (control.type == DropFileType::kMissing) {
      Refuse(control_file + " has no BBSTYPE line (DOOR32, DOORSYS, DORINFO or LOCAL).");
    }
    if (control.type == DropFileType::kUnsupported) {
      Refuse(control_file + ": BBSTYPE " + control.type_text +
             " is not supported (use DOOR32, DOORSYS, DORINFO or LOCAL).");
    }
    if (control.type != DropFileType::kLocal) {
      drop_path = DropFilePath(control);
      const auto drop_lines = ReadTextLines(drop_path);
      if (!drop_lines) Refuse("Cannot find the drop file " + drop_path + " named by " + control_file + ".");
      if (control.type == DropFileType::kDoor32) {
        drop = ParseDoor32(*drop_lines);
      } else if (control.type == DropFileType::kDoorSys) {
        drop = ParseDoorSys(*drop_lines);
      } else {
        drop = ParseDorinfo(*drop_lines);
      }
      if (drop.comm == CommKind::kStandard && platform::StandardCommIsConsole()) local = true;
    }
  }
  start_minutes_ = drop.minutes_left;
  if (start_minutes_ < 0 && !node.empty()) {
    if (const auto info = ReadTextLines(ResolveFileName("info." + node))) {
      start_minutes_ = ParseInfoMinutes(*info);
    }
  }
  switch (drop.comm) {
    case CommKind::kStandard:
      // A drop file means a BBS started us for a caller. Synchronet and
      // others run stdio doors on a pseudo-terminal, so a terminal on stdin
      // is the caller's stream then, not the sysop's console.
      if (local) {
        StartLocal(status_line);
      } else {
        StartStdio();
      }
      break;
    case CommKind::kSocket:
      StartSocket(drop.handle, drop_path, status_line);
      break;
    case CommKind::kSerial:
      Refuse(drop_path + " names the serial port " + drop.port +
             "; this door runs only locally, on standard I/O or on a Telnet socket.");
    case CommKind::kUnknown:
      Refuse(drop_path + ": the connection line \"" + drop.port + "\" cannot be read.");
  }
  platform::InstallStopHandlers();
}

void DoorKit::UseStderrAsConsole() {
  // Local lines never go into the caller's stream: when stderr is that
  // stream too, the local console is dropped.
  const Stream errors = platform::StandardError();
  console_.stream = platform::SameStream(errors, remote_.stream) ? Stream{} : errors;
  console_.ansi = platform::IsTerminal(errors);
  console_.utf8 = console_.ansi && platform::PrepareConsoleOutput(errors);
  console_.colour = -1;
}

// The console shows the caller's screen, the status line on its bottom row.
void DoorKit::StartScreen(bool status_line) {
  console_raw_ = platform::EnterRawMode();
  MeasureConsole();
  status_line_ = status_line && platform::IsTerminal(console_.stream) && rows_ >= 3 && columns_ >= 2;
  SetUpStatusLine();
}

void DoorKit::StartLocal(bool status_line) {
  mode_ = Mode::kLocal;
  StartScreen(status_line);
}

void DoorKit::StartStdio() {
  mode_ = Mode::kStdio;
  // On a pseudo-terminal keys must come one by one, without the terminal's
  // echo; the mode is put back at every end.
  if (platform::IsTerminal(platform::StandardInput())) platform::EnterRawMode();
  remote_.stream = platform::StandardOutput();
  UseStderrAsConsole();
}

void DoorKit::StartSocket(int64_t handle, const std::string& drop_path, bool status_line) {
  Stream socket;
  if (!platform::AdoptSocket(handle, &socket)) {
    Refuse(drop_path + " names descriptor " + Num(handle) + ", which is no open stream socket.");
  }
  mode_ = Mode::kSocket;
  remote_.stream = socket;
  remote_.telnet = true;
  remote_.pending = TelnetGreeting();
  input_ = socket;
  input_telnet_ = true;
  sysop_view_ = platform::ConsoleIsSysopViewInSocketMode() &&
                platform::IsTerminal(platform::StandardOutput()) &&
                platform::IsTerminal(platform::StandardInput());
  if (sysop_view_) {
    StartScreen(status_line);
  } else {
    UseStderrAsConsole();
  }
}

void DoorKit::ApplyKitSettings(const KitSettings& settings) {
  settings_ = settings;
  if (settings_.caller_name.size() > 30) settings_.caller_name.resize(30);
  if (settings_.program_name.size() > 60) settings_.program_name.resize(60);
  node_ = settings_.node;
  DrawStatusLine();
}

int DoorKit::MinutesLeft() {
  if (start_minutes_ < 0) return -1;
  const int64_t left = static_cast<int64_t>(start_minutes_) * 60000 - (NowMillis() - start_millis_);
  return left <= 0 ? 0 : static_cast<int>((left + 59999) / 60000);
}

// ---- The local status line ----

void DoorKit::MeasureConsole() { platform::ConsoleSize(console_.stream, &rows_, &columns_); }

void DoorKit::SetUpStatusLine() {
  if (!status_line_) return;
  // Game text scrolls in the rows above; the bottom row stays the kit's.
  // Setting the region homes the cursor: keep it where the game left it.
  AppendControl(console_, "\x1b" "7\x1b[1;" + Num(rows_ - 1) + "r\x1b" "8");
  DrawStatusLine();
}

void DoorKit::DrawStatusLine() {
  if (!status_line_ || ended_) return;
  status_minutes_ = MinutesLeft();
  std::string left = " " + settings_.program_name;
  if (!settings_.caller_name.empty()) left += "  " + settings_.caller_name;
  // Appended piece by piece: "literal" + temporary trips a false -Wrestrict
  // in g++ 12 at -O3.
  std::string right = "Node ";
  right += Num(node_);
  right += ' ';
  if (status_minutes_ >= 0) {
    right += ' ';
    right += Num(status_minutes_);
    right += " min left ";
  }
  // The last cell stays empty: writing it scrolls some terminals.
  const size_t width = static_cast<size_t>(columns_ - 1);
  std::string text = left;
  if (text.size() + right.size() < width) text.append(width - text.size() - right.size(), ' ');
  text += right;
  text.resize(width, ' ');
  AppendControl(console_, "\x1b" "7\x1b[" + Num(rows_) + ";1H" +
                              SgrForColours(settings_.status_foreground, settings_.status_background));
  Append(console_, text);
  // The game's colour is selected again after the status line's.
  AppendControl(console_, "\x1b" "8");
  if (sysop_view_ && console_.colour >= 0) AppendControl(console_, SgrForColour(console_.colour));
}

// ---- Output ----

void DoorKit::ToCaller(std::string_view bytes) {
  Append(CallerSink(), bytes);
  if (sysop_view_) Append(console_, bytes);
}

void DoorKit::ControlToCaller(std::string_view sequence) {
  AppendControl(CallerSink(), sequence);
  if (sysop_view_) AppendControl(console_, sequence);
}

void DoorKit::KitWrite(std::string_view bytes) {
  if (ended_) return;
  CheckStops();
  ToCaller(bytes);
  if (CallerSink().pending.size() >= kFlushThreshold) FlushOutput();
}

void DoorKit::KitSetColour(int colour) {
  Sink& caller = CallerSink();
  if (ended_ || colour < 0 || colour >= 32 || colour == caller.colour) return;
  caller.colour = colour;
  if (sysop_view_) console_.colour = colour;
  ControlToCaller(SgrForColour(colour));
}

void DoorKit::KitClearScreen() {
  if (ended_) return;
  ControlToCaller(kAnsiClearScreen);
  if (ConsoleIsScreen()) DrawStatusLine();
}

void DoorKit::LocalWrite(std::string_view bytes) { Append(console_, bytes); }

void DoorKit::LocalSetColour(int colour) {
  if (colour < 0 || colour >= 32 || colour == console_.colour) return;
  console_.colour = colour;
  AppendControl(console_, SgrForColour(colour));
}

void DoorKit::LocalClearScreen() {
  AppendControl(console_, kAnsiClearScreen);
  if (ConsoleIsScreen()) DrawStatusLine();
}

void DoorKit::LocalGotoXY(int column, int row) {
  AppendControl(console_, "\x1b[" + Num(std::max(row, 1)) + ";" + Num(std::max(column, 1)) + "H");
}

void DoorKit::FlushOutput() {
  Send(console_, kStallMillis);
  const bool caller_failed = mode_ == Mode::kLocal ? console_.broken : !Send(remote_, kStallMillis);
  if (caller_failed && Started() && !ended_) CarrierLost();
}

// ---- The ends the kit decides ----

void DoorKit::EndRun(int code, std::string_view caller_line, std::string_view local_line) {
  if (Started()) {
    if (!caller_line.empty()) {
      ToCaller("\r\n");
      ToCaller(caller_line);
      ToCaller("\r\n");
    }
    Send(remote_, kEndStallMillis);
    Append(console_, local_line);
    if (!local_line.empty()) Append(console_, "\r\n");
    Send(console_, kEndStallMillis);
  }
  ended_ = true;
  end_code_ = code;
  throw ProgramEnd{code};
}

void DoorKit::CarrierLost() {
  remote_.broken = mode_ != Mode::kLocal;
  remote_.pending.clear();
  EndRun(0, {}, kCarrierLine);
}

void DoorKit::CheckStops() {
  if (ended_) return;
  const unsigned stops = platform::PendingStops();
  if (stops & platform::kStopHangup) CarrierLost();
  if (stops & platform::kStopTerminate) EndRun(0, kEjectLine, {});
  if (stops & platform::kStopInterrupt) EndRun(255, {}, {});
  if (platform::TakeResized() && status_line_) {
    MeasureConsole();
    SetUpStatusLine();
  }
}

void DoorKit::CheckTimeLimit() {
  if (start_minutes_ < 0 || ended_) return;
  if (NowMillis() - start_millis_ >= static_cast<int64_t>(start_minutes_) * 60000) {
    EndRun(0, settings_.time_limit_notice, {});
  }
}

// ---- Input ----

DoorKit::Input DoorKit::ReadInput(int timeout_millis) {
  char buffer[4096];
  const int64_t before = NowMillis();
  const long got = platform::ReadSome(input_, buffer, sizeof buffer, timeout_millis);
  if (got < 0) return Input::kClosed;
  if (got == 0) {
    // Nothing followed an ESC: it was the Escape key.
    if (KeyDecoderWaiting(decoder_) && NowMillis() - before >= timeout_millis) {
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
    Send(remote_, kStallMillis);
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
  FlushOutput();
  const int64_t wait_start = NowMillis();
  bool warned = false;
  while (true) {
    CheckStops();
    if (sysop_view_) ReadSysopKeys();
    CheckTimeLimit();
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
    if (ReadInput(timeout) == Input::kClosed) input_closed_ = true;
  }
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
    if (TakeKey(&key)) {
      if (key == '\r') return line;
      if (key != kExtendedKey && static_cast<int>(line.size()) < max_length) line += key;
      continue;
    }
    if (input_closed_) {
      if (!line.empty()) return line;
      throw ProgramEnd{0};
    }
    if (ReadInput(WaitMillis(kWakeMillis)) == Input::kClosed) input_closed_ = true;
  }
}

// ---- Time and chance ----

int64_t DoorKit::NowMillis() { return platform::MonotonicMillis(); }

LocalTime DoorKit::Now() { return platform::LocalClock(); }

// Sleeps are the waits between lock polls and log retries. Ending the run in
// one would cut a read-modify-write sequence, or the exit write-back itself,
// short; a stop or a lost caller is taken up by the next KitWrite or
// KitReadKey instead.
void DoorKit::SleepMillis(int millis) {
  const int stall = ended_ ? kEndStallMillis : kStallMillis;
  Send(console_, stall);  // after the end: the exit path's own local lines
  Send(remote_, stall);   // a failure leaves the sink broken for the next read
  platform::SleepUnlessStopped(millis);
}

void DoorKit::CheckEndWhileWaiting() {
  if (ended_) return;
  CheckStops();
  if (!Started()) return;
  if (sysop_view_) ReadSysopKeys();
  CheckTimeLimit();
  if (!input_closed_ && ReadInput(0) == Input::kClosed) input_closed_ = true;
  if (input_closed_) CarrierLost();
}

int DoorKit::Random(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

}  // namespace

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

std::unique_ptr<Env> NewPlatformEnv() {
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = true;
    std::atexit(ShutdownAtExit);
  }
  platform::InstallStopHandlers();
  return std::make_unique<DoorKit>();
}

}  // namespace welk
