// The door kit's start: the node and drop files read, the mode chosen, the
// connection opened; and its shutdown at every end.
#include "kit/door_kit.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "kit/door_kit_parts.h"
#include "kit/text.h"
#include "store/errors.h"
#include "store/files.h"

namespace welk {
namespace door_kit_parts {
namespace {

// The node digits of "node" + digits + ".dat" (any case) as written, so that
// "info." + node is the file the game reads; "" for any other name.
std::string NodeOfControlFile(const std::string& name) {
  if (name.size() < 9 || name.size() > 11) return {};
  const std::string digits = name.substr(4, name.size() - 8);
  return digits.find_first_not_of("0123456789") == std::string::npos ? digits : std::string();
}

}  // namespace

DoorKit* g_active = nullptr;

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
  const auto lines = ReadTextLines(control_file);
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
  // The look that finds each file in any case also stamps it for the watch
  // below: one stat a file.
  StampedFile drop_file;
  bool local = control.type == DropFileType::kLocal;
  if (!local) {
    drop_file = FindStamped(DropFilePath(control));
    const std::string& drop_path = drop_file.path;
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
  const StampedFile info_file = node.empty() ? StampedFile{} : FindStamped("info." + node);
  int info_minutes = -1;
  if (!info_file.path.empty()) {
    info_lines_ = ReadTextLines(info_file.path);
    if (info_lines_) info_minutes = ParseInfoMinutes(*info_lines_);
  }
  start_minutes_ = TimeLeftMinutes(drop.minutes_left, info_minutes);
  last_left_millis_ = static_cast<int64_t>(start_minutes_) * 60000;
  switch (drop.comm) {
    case CommKind::kStandard:
      // WWIV hands over its caller's own socket with comm type 0 and gives
      // the door nothing on stdin. Where stdin can carry a caller (WWIV's
      // and Synchronet's pseudo-terminals) the socket it names is left alone.
      if (drop.handle >= 0 && platform::CarrierOf(platform::StandardInput()) == platform::Carrier::kNoCaller &&
          StartSocket(drop, control)) {
        break;
      }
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
      throw KitRefusal{drop_file.path + " names a serial port (comm type " + drop.port +
                       "); this door runs only locally, on standard I/O or on a socket."};
    case CommKind::kUnknown:
      throw KitRefusal{drop_file.path + ": the connection line \"" + drop.port + "\" cannot be read."};
  }
  const bool remote = mode_ == Mode::kStdio || mode_ == Mode::kSocket;
  remote_.utf8 = remote && control.utf8;
  // A BBS's listening port or another caller's socket must not stay open
  // for as long as this door runs.
  platform::CloseInheritedDescriptors(mode_ == Mode::kSocket ? remote_.stream : Stream{});
  // A BBS that lost track of this door gives its node to the next caller and
  // writes that caller's files: the node's files are watched for it.
  if (remote) {
    node_files_[0] = {drop_file.path, drop_file.stamp};
    node_files_[1] = {info_file.path, info_file.stamp};
    last_node_look_millis_ = NowMillis();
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

std::optional<std::vector<std::string>> DoorKit::KitInfoLines() { return info_lines_; }

int DoorKit::MinutesLeft() {
  if (start_minutes_ < 0) return -1;
  const int64_t left = static_cast<int64_t>(start_minutes_) * 60000 - (NowMillis() - start_millis_);
  return left <= 0 ? 0 : static_cast<int>((left + 59999) / 60000);
}

}  // namespace door_kit_parts

std::unique_ptr<Env> NewPlatformEnv() {
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = true;
    std::atexit(door_kit_parts::ShutdownAtExit);
  }
  // Both programs may run from a share that goes away while they run.
  platform::KeepProgramInMemory();
  platform::InstallStopHandlers();
  return std::make_unique<door_kit_parts::DoorKit>();
}

}  // namespace welk
