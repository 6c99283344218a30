#include "kit/door_kit.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "kit/control_file.h"
#include "kit/drop_file.h"
#include "kit/env.h"
#include "store/errors.h"
#include "store/files.h"
#include "kit/key_input.h"
#include "kit/platform.h"
#include "kit/telnet.h"
#include "kit/terminal_output.h"
#include "kit/text.h"

namespace welk {
namespace {

using platform::Stream;
using platform::StreamKind;

constexpr std::string_view kCarrierLine = "Carrier Dropped, returning to BBS.";
constexpr std::string_view kInactivityLine = "INACTIVITY TIMEOUT!";
constexpr std::string_view kInactivityWarning = "\aAre you still there? Press a key within 30 seconds.";
constexpr std::string_view kEjectLine =
    "The SYSOP has terminated the game and is returning you to the BBS!";

// The caller is told as the time limit nears, once each as the time left
// falls to it.
struct TimeWarning {
  int64_t left_millis;
  std::string_view line;
};
constexpr TimeWarning kTimeWarnings[] = {
    {5 * 60 * 1000, "You have 5 minutes left."},
    {1 * 60 * 1000, "You have 1 minute left."},
};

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
// A start-up refusal stays this long unless a key comes first: long enough
// to read before the BBS clears the screen.
constexpr int kRefusalMillis = 3000;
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

// The SGR sequence of each colour, made once: a menu selects dozens of
// colours per screen. Never destroyed, as the exit handler may still write.
const std::string& Sgr(int colour) {
  static const auto* const table = [] {
    auto* sequences = new std::vector<std::string>;
    for (int c = 0; c < 32; ++c) sequences->push_back(SgrForColour(c));
    return sequences;
  }();
  return (*table)[static_cast<size_t>(colour & 31)];
}

// One output stream: the caller's, or the local console.
struct Sink {
  Stream stream;
  bool telnet = false;  // byte 255 doubled; without Telnet it goes out as a space
  bool utf8 = false;    // CP437 shown as UTF-8
  bool ansi = true;     // colour and cursor sequences are sent
  bool broken = false;  // a write failed: the rest is dropped
  int colour = -1;      // the colour last selected, -1 unknown
  std::string pending;
  // While typed-ahead keys wait, what is pending from this offset on is held
  // back (npos: nothing is); `held_colour` was in force at that offset.
  size_t held = std::string::npos;
  int held_colour = -1;
};

bool Open(const Sink& sink) { return !sink.broken && sink.stream.kind != StreamKind::kNone; }

void Append(Sink& sink, std::string_view bytes) {
  if (!Open(sink)) return;
  if (sink.utf8) {
    AppendCp437AsUtf8(&sink.pending, bytes);
  } else if (sink.telnet) {
    AppendTelnetEscaped(&sink.pending, bytes);
  } else {
    AppendCp437WithoutIac(&sink.pending, bytes);
  }
}

// Control sequences are ASCII and never escaped or converted.
void AppendControl(Sink& sink, std::string_view sequence) {
  if (!Open(sink) || !sink.ansi) return;
  sink.pending.append(sequence);
}

void SetColour(Sink& sink, int colour) {
  if (colour < 0 || colour >= 32 || colour == sink.colour) return;
  sink.colour = colour;
  AppendControl(sink, Sgr(colour));
}

// A stream whose colour was changed is left in the terminal's own colours.
void ResetColour(Sink& sink) {
  if (sink.colour < 0) return;
  sink.colour = -1;
  AppendControl(sink, "\x1b[0m");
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
  sink.held = std::string::npos;
  return !sink.broken;
}

// Holds back what comes from now on (see Sink::held).
void Hold(Sink& sink) {
  if (sink.held != std::string::npos) return;
  sink.held = sink.pending.size();
  sink.held_colour = sink.colour;
}

// Drops the held output, a screen that a clear would wipe anyway; the
// colour selected meanwhile is selected again. False when nothing is held.
bool DropHeld(Sink& sink) {
  if (sink.held == std::string::npos) return false;
  sink.pending.resize(sink.held);
  if (sink.colour >= 0 && sink.colour != sink.held_colour) AppendControl(sink, Sgr(sink.colour));
  return true;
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
  bool KitBurstWaiting() override;
  void LocalWrite(std::string_view bytes) override;
  void LocalSetColour(int colour) override;
  void LocalClearScreen() override;
  void LocalGotoXY(int column, int row) override;
  char LocalReadKey() override;
  std::string LocalReadLine(int max_length) override;
  void BeginRefusal() override;
  void EndRefusal() override;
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

  // The local output's second stream during a start-up refusal, or null.
  Sink* RefusalCopy();

  void StartLocal(bool status_line);
  void StartStdio();
  bool StartSocket(const DropFile& drop, const ControlFile& control);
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
  int64_t last_left_millis_ = 0;  // the time left at the last look, for the warnings

  bool refusing_ = false;
  Sink refusal_errors_;  // stderr beside stdout while no caller's stream is known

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
  ResetColour(remote_);
  Send(remote_, kEndStallMillis);
  if (ConsoleIsScreen()) {
    if (status_line_) {
      AppendControl(console_, "\x1b[r\x1b[" + Num(rows_) + ";1H\x1b[0m\x1b[2K");
    } else {
      AppendControl(console_, "\x1b[0m");
    }
  } else {
    ResetColour(console_);
  }
  Send(console_, kEndStallMillis);
  platform::RestoreConsoleMode();
}

// ---- Starting the kit ----

// A file the start cannot read is a run-time error; its report goes to the
// sysop's console (stderr), never into a caller's stream on stdout.
void DoorKit::KitStart(const std::string& control_file) try {
  Send(console_, kStallMillis);  // what the console got before goes first
  const std::string node = NodeOfControlFile(control_file);
  node_ = node.empty() ? 0 : std::stoi(node);
  start_millis_ = NowMillis();
  // Without the node file nothing tells who is at the other end: a BBS's
  // pseudo-terminal looks like the sysop's console.
  const auto lines = ReadTextLines(ResolveFileName(control_file));
  if (!lines) {
    throw KitRefusal{"Cannot find LORD's node file " + control_file + ", which says how the caller is connected."};
  }
  const ControlFile control = ParseControlFile(*lines);
  if (control.type == DropFileType::kMissing) {
    throw KitRefusal{control_file + " has no BBSTYPE line (DOOR32, DOORSYS, DORINFO or LOCAL)."};
  }
  if (control.type == DropFileType::kUnsupported) {
    throw KitRefusal{control_file + ": BBSTYPE " + control.type_text +
                     " is not supported (use DOOR32, DOORSYS, DORINFO or LOCAL)."};
  }
  DropFile drop;
  drop.comm = CommKind::kStandard;
  std::string drop_path;
  bool local = control.type == DropFileType::kLocal;
  if (!local) {
    drop_path = DropFilePath(control);
    const auto drop_lines = ReadTextLines(drop_path);
    if (!drop_lines) {
      throw KitRefusal{"Cannot find the drop file " + drop_path + " named by " + control_file + "."};
    }
    if (control.type == DropFileType::kDoor32) {
      drop = ParseDoor32(*drop_lines);
    } else if (control.type == DropFileType::kDoorSys) {
      drop = ParseDoorSys(*drop_lines);
    } else {
      drop = ParseDorinfo(*drop_lines);
    }
    local = drop.comm == CommKind::kStandard && platform::StandardCommIsConsole();
  }
  start_minutes_ = drop.minutes_left;
  if (start_minutes_ < 0 && !node.empty()) {
    if (const auto info = ReadTextLines(ResolveFileName("info." + node))) {
      start_minutes_ = ParseInfoMinutes(*info);
    }
  }
  last_left_millis_ = static_cast<int64_t>(start_minutes_) * 60000;
  switch (drop.comm) {
    case CommKind::kStandard:
      // A drop file means a BBS started us for a caller. Synchronet and
      // others run stdio doors on a pseudo-terminal, so a terminal on stdin
      // is the caller's stream then, not the sysop's console.
      if (local) {
        StartLocal(control.status_line);
      } else {
        StartStdio();
      }
      break;
    case CommKind::kComPort:
      StartStdio();
      break;
    case CommKind::kSocket:
      // ENiGMA names descriptor -1 for its stdio doors.
      if (!StartSocket(drop, control)) StartStdio();
      break;
    case CommKind::kSerial:
      throw KitRefusal{drop_path + " names a serial port (comm type " + drop.port +
                       "); this door runs only locally, on standard I/O or on a socket."};
    case CommKind::kUnknown:
      throw KitRefusal{drop_path + ": the connection line \"" + drop.port + "\" cannot be read."};
  }
  platform::InstallStopHandlers();
} catch (const InternalError&) {
  if (mode_ != Mode::kLocal) UseStderrAsConsole();
  throw;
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
  // echo, and the bytes go out as written; the mode is put back at every end.
  if (platform::IsTerminal(platform::StandardInput())) platform::EnterRawMode(platform::RawOutput::kExact);
  remote_.stream = platform::StandardOutput();
  UseStderrAsConsole();
}

// A socket is Telnet when it is the caller's own connection. One the BBS
// relays (Synchronet on some systems, bridges the sysop names with TELNET
// OFF) carries plain bytes: the BBS speaks Telnet to the caller itself.
bool DoorKit::StartSocket(const DropFile& drop, const ControlFile& control) {
  Stream socket;
  if (!platform::AdoptSocket(drop.handle, &socket)) return false;
  const bool relayed = control.telnet == TelnetSetting::kOff ||
                       (control.telnet == TelnetSetting::kUnset && platform::SynchronetRelaysItsSocket() &&
                        drop.bbs_name.starts_with("Synchronet"));
  mode_ = Mode::kSocket;
  remote_.stream = socket;
  remote_.telnet = !relayed;
  if (!relayed) remote_.pending = TelnetGreeting();
  input_ = socket;
  input_telnet_ = !relayed;
  sysop_view_ = platform::ConsoleIsSysopViewInSocketMode() &&
                platform::IsTerminal(platform::StandardOutput()) &&
                platform::IsTerminal(platform::StandardInput());
  if (sysop_view_) {
    StartScreen(control.status_line);
  } else {
    UseStderrAsConsole();
  }
  return true;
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
  if (sysop_view_ && console_.colour >= 0) AppendControl(console_, Sgr(console_.colour));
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
  ControlToCaller(Sgr(colour));
}

void DoorKit::KitClearScreen() {
  if (ended_) return;
  bool dropped = DropHeld(CallerSink());
  if (sysop_view_) dropped = DropHeld(console_) || dropped;
  ControlToCaller(kAnsiClearScreen);
  if (!ConsoleIsScreen()) return;
  // A dropped stretch of the console may have held the status line's setup.
  if (dropped) {
    SetUpStatusLine();
  } else {
    DrawStatusLine();
  }
}

void DoorKit::LocalWrite(std::string_view bytes) {
  Append(console_, bytes);
  if (Sink* copy = RefusalCopy()) Append(*copy, bytes);
}

void DoorKit::LocalSetColour(int colour) {
  SetColour(console_, colour);
  if (Sink* copy = RefusalCopy()) SetColour(*copy, colour);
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
  const int64_t left = static_cast<int64_t>(start_minutes_) * 60000 - (NowMillis() - start_millis_);
  if (left <= 0) EndRun(0, settings_.time_limit_notice, {});
  for (const TimeWarning& warning : kTimeWarnings) {
    if (last_left_millis_ > warning.left_millis && left <= warning.left_millis) {
      ToCaller("\r\n");
      ToCaller(warning.line);
      ToCaller("\r\n");
      FlushOutput();
    }
  }
  last_left_millis_ = left;
}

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

// ---- Start-up refusals ----

Sink* DoorKit::RefusalCopy() {
  if (!refusing_ || mode_ == Mode::kLocal) return nullptr;
  return Started() ? &remote_ : &refusal_errors_;
}

void DoorKit::BeginRefusal() {
  refusing_ = true;
  if (Started()) return;
  // Who is at the other end is unknown: a stdio caller reads standard
  // output, the BBS's log or the sysop reads standard error.
  const Stream errors = platform::StandardError();
  if (!platform::SameStream(errors, console_.stream)) {
    refusal_errors_.stream = errors;
    refusal_errors_.ansi = platform::IsTerminal(errors);
  }
  // A BBS's pseudo-terminal gets the lines as written, and a key ends the
  // wait at once.
  if (platform::IsTerminal(input_)) platform::EnterRawMode(platform::RawOutput::kExact);
}

void DoorKit::EndRefusal() {
  if (!refusing_) return;
  Sink* copy = RefusalCopy();
  Send(console_, kEndStallMillis);
  if (copy != nullptr) Send(*copy, kEndStallMillis);
  const int64_t until = NowMillis() + kRefusalMillis;
  while (keys_.empty() && !input_closed_ && platform::PendingStops() == 0) {
    const int64_t left = until - NowMillis();
    if (left <= 0) break;
    if (ReadInput(static_cast<int>(std::min<int64_t>(left, kWakeMillis))) == Input::kClosed) input_closed_ = true;
  }
  keys_.clear();
  ResetColour(console_);
  Send(console_, kEndStallMillis);
  if (copy != nullptr) {
    ResetColour(*copy);
    Send(*copy, kEndStallMillis);
  }
  refusing_ = false;
  if (!Started()) platform::RestoreConsoleMode();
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
  // Keys typed before the end of input are still the caller's: as at a key
  // read, the end comes once they are read.
  if (input_closed_ && keys_.empty()) CarrierLost();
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
