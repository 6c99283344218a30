// The platform Env on POSIX systems: the local console and the door kit.
//
// The kit reaches the caller in one of three ways, chosen by LORD's node
// control file and the BBS drop file it names:
//  - local mode: the sysop plays at the console (BBSTYPE LOCAL, or no control
//    file and a terminal on stdin); a terminal console is raw while the kit
//    runs and its bottom row is the status line;
//  - stdio mode: the caller is on stdin/stdout and the BBS does Telnet
//    (Synchronet, ENiGMA, Mystic, Talisman on Linux);
//  - socket mode: an inherited Telnet socket named on DOOR32.SYS line 2
//    (Maximus, launchers); the kit speaks Telnet itself.
// In stdio and socket modes the local console is stderr.
//
// Output is collected and sent when the program waits (a key, a sleep) or
// ends, so a screen reaches the caller in one write. Signals only set flags;
// the end they ask for happens in the next kit call that notices it.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "common/control_file.h"
#include "common/drop_file.h"
#include "common/env.h"
#include "common/files.h"
#include "common/key_input.h"
#include "common/telnet.h"
#include "common/terminal_output.h"
#include "common/text.h"

namespace welk {
namespace {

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
// A caller that takes nothing for this long while we send is gone.
constexpr int kStallMillis = 60 * 1000;
// At an end the kit's last line must not hold the program up.
constexpr int kEndStallMillis = 2000;
// A screen is far smaller; this only bounds the buffer of a runaway writer.
constexpr size_t kFlushThreshold = 64 * 1024;
constexpr char kBreakKey = 3;  // Ctrl-C on the raw console

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_resized = 0;

// The console's mode before the kit changed it; put back at every end,
// including the crash path.
struct termios g_saved_termios;
volatile sig_atomic_t g_termios_saved = 0;

void RestoreConsoleMode() {
  if (g_termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

void OnStopSignal(int signal) {
  if (signal == SIGHUP) g_hangup = 1;
  if (signal == SIGTERM) g_terminate = 1;
  if (signal == SIGINT) g_interrupt = 1;
  if (signal == SIGWINCH) g_resized = 1;
}

bool StopPending() { return g_hangup || g_terminate || g_interrupt; }

void OnCrash(int signal) {
  RestoreConsoleMode();
  raise(signal);  // SA_RESETHAND made the default action current again
}

void InstallStopSignals() {
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = 0;  // no SA_RESTART: a waiting poll() or sleep wakes up
  for (int signal : {SIGHUP, SIGTERM, SIGINT, SIGWINCH}) sigaction(signal, &stop, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);  // a failed write is a carrier loss, not a death
}

void InstallCrashHandlers() {
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &crash, nullptr);
}

// Saves the console's mode (once) and makes it raw: keys one by one, no
// echo, Ctrl-C a key, CR as typed. Output processing stays on.
bool EnterRawMode() {
  if (!g_termios_saved) {
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return false;
    g_termios_saved = 1;
    InstallCrashHandlers();
  }
  struct termios raw = g_saved_termios;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

bool Utf8Locale() {
  return LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

// The node digits of "node" + digits + ".dat" (any case) as written, so that
// "info." + node is the file the game reads; "" for any other name.
std::string NodeOfControlFile(const std::string& name) {
  if (name.size() < 9 || name.size() > 11) return {};
  const std::string digits = name.substr(4, name.size() - 8);
  return digits.find_first_not_of("0123456789") == std::string::npos ? digits : std::string();
}

// One output stream: the caller's, or the local console.
struct Sink {
  int fd = -1;
  bool socket = false;  // sent with MSG_DONTWAIT so a stalled caller cannot hang us
  bool telnet = false;  // byte 255 doubled
  bool utf8 = false;    // CP437 shown as UTF-8
  bool ansi = true;     // colour and cursor sequences are sent
  bool broken = false;  // a write failed: the rest is dropped
  int colour = -1;      // the colour last selected, -1 unknown
  std::string pending;
};

void Append(Sink& sink, std::string_view bytes) {
  if (sink.broken || sink.fd < 0) return;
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
  if (sink.broken || sink.fd < 0 || !sink.ansi) return;
  sink.pending.append(sequence);
}

// Sends what is pending in as few writes as the stream takes. Returns false
// when the stream failed (the sink is then broken).
bool Send(Sink& sink, int stall_limit_millis) {
  size_t done = 0;
  int stalled = 0;
  while (done < sink.pending.size() && !sink.broken) {
    const char* data = sink.pending.data() + done;
    const size_t size = sink.pending.size() - done;
    const ssize_t sent = sink.socket ? send(sink.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                     : write(sink.fd, data, size);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      stalled = 0;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && stalled < stall_limit_millis) {
      struct pollfd ready {sink.fd, POLLOUT, 0};
      poll(&ready, 1, 100);
      stalled += 100;
      continue;
    }
    sink.broken = true;
  }
  sink.pending.clear();
  return !sink.broken;
}

enum class Mode { kConsole, kLocal, kStdio, kSocket };

class PosixEnv;
PosixEnv* g_active = nullptr;

class PosixEnv final : public Env {
 public:
  PosixEnv();
  ~PosixEnv() override { Shutdown(); }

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
  int Random(int n) override;

  // Sends what is left and puts the console back; runs once, never throws.
  void Shutdown();

 private:
  enum class Input { kData, kNothing, kClosed };

  Sink& CallerSink() { return mode_ == Mode::kStdio || mode_ == Mode::kSocket ? remote_ : console_; }
  bool Started() const { return mode_ != Mode::kConsole; }

  [[noreturn]] void Refuse(const std::string& line);
  void StartLocal(bool status_line);
  void StartStdio();
  void StartSocket(int fd, const std::string& drop_path);
  void UseStderrAsConsole();

  void FlushOutput();
  void CheckStops();
  void CheckTimeLimit();
  [[noreturn]] void CarrierLost();
  [[noreturn]] void EndRun(int code, std::string_view caller_line, std::string_view local_line);

  Input ReadInput(int timeout_millis);
  int WaitMillis(int longest) const;
  bool TakeKey(char* key);
  char ReadConsoleKey();

  void MeasureConsole();
  void SetUpStatusLine();
  void DrawStatusLine();

  Mode mode_ = Mode::kConsole;
  Sink console_;
  Sink remote_;

  int input_fd_ = STDIN_FILENO;
  bool input_telnet_ = false;
  bool input_closed_ = false;
  std::string keys_;
  KeyDecoder decoder_;
  TelnetState telnet_;
  bool console_raw_ = false;  // local mode keeps the console raw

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
  RestoreConsoleMode();
}

PosixEnv::PosixEnv() {
  console_.fd = STDOUT_FILENO;
  console_.utf8 = isatty(STDOUT_FILENO) && Utf8Locale();
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  rng_.seed(static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec) ^
            static_cast<uint32_t>(getpid()));
  start_millis_ = NowMillis();
  g_active = this;
}

void PosixEnv::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  if (g_active == this) g_active = nullptr;
  Send(remote_, kEndStallMillis);
  if (mode_ == Mode::kLocal) {
    if (status_line_) {
      AppendControl(console_, "\x1b[r\x1b[" + Num(rows_) + ";1H\x1b[0m\x1b[2K");
    } else {
      AppendControl(console_, "\x1b[0m");
    }
  }
  Send(console_, kEndStallMillis);
  RestoreConsoleMode();
}

// ---- Starting the kit ----

void PosixEnv::Refuse(const std::string& line) {
  Sink errors;
  errors.fd = STDERR_FILENO;
  Append(errors, line + "\r\n");
  Send(errors, kEndStallMillis);
  throw ProgramEnd{0};
}

void PosixEnv::KitStart(const std::string& control_file) {
  Send(console_, kStallMillis);  // what the console got before goes first
  const std::string node = NodeOfControlFile(control_file);
  node_ = node.empty() ? 0 : std::stoi(node);
  start_millis_ = NowMillis();
  DropFile drop;
  drop.comm = CommKind::kStandard;
  std::string drop_path;
  bool status_line = true;
  // Without a control file a terminal on stdin is the sysop's console.
  bool local = isatty(STDIN_FILENO);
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
      StartSocket(drop.handle, drop_path);
      break;
    case CommKind::kSerial:
      Refuse(drop_path + " names the serial port " + drop.port +
             "; this door runs only locally, on standard I/O or on a Telnet socket.");
    case CommKind::kUnknown:
      Refuse(drop_path + ": the connection line \"" + drop.port + "\" cannot be read.");
  }
  InstallStopSignals();
}

// Two descriptors lead to the same file, pipe or socket.
bool SameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void PosixEnv::UseStderrAsConsole() {
  // Local lines never go into the caller's stream: when stderr is that
  // stream too, the local console is dropped.
  console_.fd = SameFile(STDERR_FILENO, remote_.fd) ? -1 : STDERR_FILENO;
  console_.ansi = isatty(STDERR_FILENO);
  console_.utf8 = console_.ansi && Utf8Locale();
  console_.colour = -1;
}

void PosixEnv::StartLocal(bool status_line) {
  mode_ = Mode::kLocal;
  console_raw_ = EnterRawMode();
  MeasureConsole();
  status_line_ = status_line && isatty(STDOUT_FILENO) && rows_ >= 3 && columns_ >= 2;
  SetUpStatusLine();
}

void PosixEnv::StartStdio() {
  mode_ = Mode::kStdio;
  // On a pseudo-terminal keys must come one by one, without the terminal's
  // echo; the mode is put back at every end.
  if (isatty(STDIN_FILENO)) EnterRawMode();
  remote_.fd = STDOUT_FILENO;
  UseStderrAsConsole();
}

void PosixEnv::StartSocket(int fd, const std::string& drop_path) {
  struct stat info {};
  int type = 0;
  socklen_t length = sizeof type;
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) ||
      getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    Refuse(drop_path + " names descriptor " + Num(fd) + ", which is no open stream socket.");
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // prompts go out at once
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  mode_ = Mode::kSocket;
  remote_.fd = fd;
  remote_.socket = true;
  remote_.telnet = true;
  remote_.pending = TelnetGreeting();
  input_fd_ = fd;
  input_telnet_ = true;
  UseStderrAsConsole();
}

void PosixEnv::ApplyKitSettings(const KitSettings& settings) {
  settings_ = settings;
  if (settings_.caller_name.size() > 30) settings_.caller_name.resize(30);
  if (settings_.program_name.size() > 60) settings_.program_name.resize(60);
  node_ = settings_.node;
  DrawStatusLine();
}

int PosixEnv::MinutesLeft() {
  if (start_minutes_ < 0) return -1;
  const int64_t left = static_cast<int64_t>(start_minutes_) * 60000 - (NowMillis() - start_millis_);
  return left <= 0 ? 0 : static_cast<int>((left + 59999) / 60000);
}

// ---- The local status line ----

void PosixEnv::MeasureConsole() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
}

void PosixEnv::SetUpStatusLine() {
  if (!status_line_) return;
  // Game text scrolls in the rows above; the bottom row stays the kit's.
  // Setting the region homes the cursor: keep it where the game left it.
  AppendControl(console_, "\x1b" "7\x1b[1;" + Num(rows_ - 1) + "r\x1b" "8");
  DrawStatusLine();
}

void PosixEnv::DrawStatusLine() {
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
  AppendControl(console_, "\x1b" "8");
}

// ---- Output ----

void PosixEnv::KitWrite(std::string_view bytes) {
  if (ended_) return;
  CheckStops();
  Sink& caller = CallerSink();
  Append(caller, bytes);
  if (caller.pending.size() >= kFlushThreshold) FlushOutput();
}

void PosixEnv::KitSetColour(int colour) {
  Sink& caller = CallerSink();
  if (ended_ || colour < 0 || colour >= 32 || colour == caller.colour) return;
  caller.colour = colour;
  AppendControl(caller, SgrForColour(colour));
}

void PosixEnv::KitClearScreen() {
  if (ended_) return;
  AppendControl(CallerSink(), kAnsiClearScreen);
  if (mode_ == Mode::kLocal) DrawStatusLine();
}

void PosixEnv::LocalWrite(std::string_view bytes) { Append(console_, bytes); }

void PosixEnv::LocalSetColour(int colour) {
  if (colour < 0 || colour >= 32 || colour == console_.colour) return;
  console_.colour = colour;
  AppendControl(console_, SgrForColour(colour));
}

void PosixEnv::LocalClearScreen() {
  AppendControl(console_, kAnsiClearScreen);
  if (mode_ == Mode::kLocal) DrawStatusLine();
}

void PosixEnv::LocalGotoXY(int column, int row) {
  AppendControl(console_, "\x1b[" + Num(std::max(row, 1)) + ";" + Num(std::max(column, 1)) + "H");
}

void PosixEnv::FlushOutput() {
  Send(console_, kStallMillis);
  const bool caller_failed = mode_ == Mode::kLocal ? console_.broken : !Send(remote_, kStallMillis);
  if (caller_failed && Started() && !ended_) CarrierLost();
}

// ---- The ends the kit decides ----

void PosixEnv::EndRun(int code, std::string_view caller_line, std::string_view local_line) {
  if (Started()) {
    Sink& caller = CallerSink();
    if (!caller_line.empty()) {
      Append(caller, "\r\n");
      Append(caller, caller_line);
      Append(caller, "\r\n");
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

void PosixEnv::CarrierLost() {
  remote_.broken = mode_ != Mode::kLocal;
  remote_.pending.clear();
  EndRun(0, {}, kCarrierLine);
}

void PosixEnv::CheckStops() {
  if (ended_) return;
  if (g_hangup) CarrierLost();
  if (g_terminate) EndRun(0, kEjectLine, {});
  if (g_interrupt) EndRun(255, {}, {});
  if (g_resized) {
    g_resized = 0;
    if (status_line_) {
      MeasureConsole();
      SetUpStatusLine();
    }
  }
}

void PosixEnv::CheckTimeLimit() {
  if (start_minutes_ < 0 || ended_) return;
  if (NowMillis() - start_millis_ >= static_cast<int64_t>(start_minutes_) * 60000) {
    EndRun(0, settings_.time_limit_notice, {});
  }
}

// ---- Input ----

PosixEnv::Input PosixEnv::ReadInput(int timeout_millis) {
  struct pollfd ready {input_fd_, POLLIN, 0};
  const int events = poll(&ready, 1, timeout_millis);
  if (events < 0) return Input::kNothing;  // a signal: the caller's loop looks at it
  if (events == 0) {
    // Nothing followed an ESC: it was the Escape key.
    if (KeyDecoderWaiting(decoder_)) FlushKeyDecoder(decoder_, &keys_);
    return Input::kNothing;
  }
  char buffer[4096];
  const ssize_t got = read(input_fd_, buffer, sizeof buffer);
  if (got < 0) return errno == EINTR || errno == EAGAIN ? Input::kNothing : Input::kClosed;
  if (got == 0) return Input::kClosed;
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

int PosixEnv::WaitMillis(int longest) const {
  return KeyDecoderWaiting(decoder_) ? std::min(longest, kEscapeWaitMillis) : longest;
}

bool PosixEnv::TakeKey(char* key) {
  if (keys_.empty()) return false;
  *key = keys_.front();
  keys_.erase(0, 1);
  return true;
}

char PosixEnv::KitReadKey() {
  if (ended_) throw ProgramEnd{end_code_};
  CheckStops();
  FlushOutput();
  const int64_t wait_start = NowMillis();
  bool warned = false;
  while (true) {
    CheckStops();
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
      Append(CallerSink(), "\r\n");
      Append(CallerSink(), kInactivityWarning);
      Append(CallerSink(), "\r\n");
      FlushOutput();
    }
    const int64_t until = (warned ? kInactivityMillis : kInactivityWarningMillis) - idle;
    const int timeout = WaitMillis(static_cast<int>(std::min<int64_t>(until, kWakeMillis)));
    if (ReadInput(timeout) == Input::kClosed) input_closed_ = true;
  }
}

// One key of the local keyboard; the console is raw for it when it is a
// terminal. The end of input ends the program.
char PosixEnv::ReadConsoleKey() {
  const bool terminal = isatty(STDIN_FILENO);
  const bool raw_for_key = terminal && !console_raw_ && EnterRawMode();
  struct Restore {
    bool active;
    ~Restore() {
      if (active) RestoreConsoleMode();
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

char PosixEnv::LocalReadKey() {
  // In stdio and socket modes stdin is the caller's or /dev/null: there is
  // no local keyboard.
  if (mode_ == Mode::kStdio || mode_ == Mode::kSocket) throw ProgramEnd{0};
  return ReadConsoleKey();
}

std::string PosixEnv::LocalReadLine(int max_length) {
  if (mode_ == Mode::kStdio || mode_ == Mode::kSocket) throw ProgramEnd{0};
  Send(console_, kStallMillis);
  // A typed line is the terminal's own cooked line with its echo and editing.
  const bool cooked_for_line = console_raw_;
  if (cooked_for_line) RestoreConsoleMode();
  struct Raw {
    bool active;
    ~Raw() {
      if (active) EnterRawMode();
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

int64_t PosixEnv::NowMillis() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

LocalTime PosixEnv::Now() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
}

// Sleeps are the waits between lock polls and log retries. Ending the run in
// one would cut a read-modify-write sequence, or the exit write-back itself,
// short; a stop or a lost caller is taken up by the next KitWrite or
// KitReadKey instead.
void PosixEnv::SleepMillis(int millis) {
  const int stall = ended_ ? kEndStallMillis : kStallMillis;
  Send(console_, stall);  // after the end: the exit path's own local lines
  Send(remote_, stall);   // a failure leaves the sink broken for the next read
  struct timespec wait {millis / 1000, static_cast<long>(millis % 1000) * 1000000};
  struct timespec left {};
  while (millis > 0 && nanosleep(&wait, &left) != 0 && errno == EINTR && !StopPending()) wait = left;
}

int PosixEnv::Random(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

}  // namespace

std::unique_ptr<Env> NewPlatformEnv() {
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = true;
    std::atexit(ShutdownAtExit);
  }
  InstallStopSignals();
  return std::make_unique<PosixEnv>();
}

}  // namespace welk
