// The door kit's own parts, shared by its source files and by nothing else:
// the output streams (Sink) and the one Env the kit is (DoorKit). What the
// kit promises is in env.h and door_kit.h; the parts are split by concern:
// door_kit.cc starts and shuts down the kit and chooses the mode,
// door_kit_output.cc sends the screens and draws the status line,
// door_kit_input.cc reads the keys and the sysop's console, and
// door_kit_supervision.cc watches the line and the time, the ends they
// bring and the start-up refusals.
#ifndef WELKMORE_KIT_DOOR_KIT_PARTS_H_
#define WELKMORE_KIT_DOOR_KIT_PARTS_H_

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kit/control_file.h"
#include "kit/door_kit.h"
#include "kit/drop_file.h"
#include "kit/env.h"
#include "kit/key_input.h"
#include "kit/platform.h"
#include "kit/telnet.h"

namespace welk::door_kit_parts {

using platform::Stream;
using platform::StreamKind;

inline constexpr std::string_view kCarrierLine = "Carrier Dropped, returning to BBS.";
inline constexpr std::string_view kInactivityLine = "INACTIVITY TIMEOUT!";
inline constexpr std::string_view kInactivityWarning = "\aAre you still there? Press a key within 30 seconds.";
inline constexpr std::string_view kEjectLine =
    "The SYSOP has terminated the game and is returning you to the BBS!";

// The caller is told as the time limit nears, once each as the time left
// falls to it.
struct TimeWarning {
  int64_t left_millis;
  std::string_view line;
};
inline constexpr TimeWarning kTimeWarnings[] = {
    {5 * 60 * 1000, "You have 5 minutes left."},
    {1 * 60 * 1000, "You have 1 minute left."},
};

inline constexpr int64_t kInactivityMillis = 3 * 60 * 1000;
inline constexpr int64_t kInactivityWarningMillis = kInactivityMillis - 30 * 1000;
// The wait loop wakes at least this often to keep the status line's minutes
// and the time limit current.
inline constexpr int kWakeMillis = 1000;
// With a sysop's console beside the caller's stream, the console is looked
// at this often.
inline constexpr int kSysopKeyMillis = 50;
// A caller that takes nothing for this long while we send is gone.
inline constexpr int kStallMillis = 60 * 1000;
// At an end the kit's last line must not hold the program up.
inline constexpr int kEndStallMillis = 2000;
// A remote visit's node files are looked at this often while a key is
// awaited, one file per look.
inline constexpr int kNodeLookMillis = 2000;
// A start-up refusal stays this long unless a key comes first: long enough
// to read before the BBS clears the screen.
inline constexpr int kRefusalMillis = 3000;
// A screen is far smaller; this only bounds the buffer of a runaway writer.
inline constexpr size_t kFlushThreshold = 64 * 1024;
// While a lock is held or awaited nothing waits on the caller's stream; what
// it does not take at once is kept up to this much, and a caller who lets
// more pile up has gone (the next send outside the locks ends the run).
inline constexpr size_t kHeldOutputLimit = 256 * 1024;
inline constexpr char kBreakKey = 3;  // Ctrl-C on the raw console
inline constexpr char kEsc = 27;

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

// Whether the sink still takes output.
bool Open(const Sink& sink);
// Adds text in the stream's character set and escaping.
void Append(Sink& sink, std::string_view bytes);
// Control sequences are ASCII and never escaped or converted.
void AppendControl(Sink& sink, std::string_view sequence);
void SetColour(Sink& sink, int colour);
// A stream whose colour was changed is left in the terminal's own colours.
void ResetColour(Sink& sink);
// Sends what is pending in as few writes as the stream takes, waiting up to
// the stall limit while it takes nothing (not at all once a stop is
// pending). Returns false when the stream failed or stalled (the sink is
// then broken).
bool Send(Sink& sink, int stall_limit_millis);
// Sends what the stream takes at once, never waiting; the rest stays
// pending (what is held back stays too). A failed stream breaks the sink.
void SendWhatFits(Sink& sink);
// Send, or SendWhatFits while a lock is held or awaited (store/lock_file.h
// LocksInPlay), so that the caller's stream never keeps a lock from other
// nodes. False only when the stream failed or, under a lock, more than
// kHeldOutputLimit piled up.
bool SendOutsideLocks(Sink& sink, int stall_limit_millis);
// Holds back what comes from now on (see Sink::held).
void Hold(Sink& sink);
// Drops the held output, a screen that a clear would wipe anyway; the
// colour selected meanwhile is selected again. False when nothing is held.
bool DropHeld(Sink& sink);
// The SGR sequence of a colour.
const std::string& Sgr(int colour);

enum class Mode { kConsole, kLocal, kStdio, kSocket };

class DoorKit;
// The kit of this process, for the exit handler; null once shut down.
extern DoorKit* g_active;

class DoorKit final : public Env {
 public:
  DoorKit();
  ~DoorKit() override { Shutdown(); }

  void KitStart(const std::string& control_file) override;
  void ApplyKitSettings(const KitSettings& settings) override;
  int MinutesLeft() override;
  std::optional<std::vector<std::string>> KitInfoLines() override;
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
  void SystemLog(const std::string& line) override;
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
  void CheckNodeStillOurs();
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

  // LORD's info file as the start read it.
  std::optional<std::vector<std::string>> info_lines_;

  // The node's drop file and LORD's info file as they were at the start.
  struct WatchedFile {
    std::string path;  // "" when the visit has no such file
    FileStamp stamp;
  };
  WatchedFile node_files_[2];
  int next_node_file_ = 0;
  int64_t last_node_look_millis_ = 0;

  bool refusing_ = false;
  Sink refusal_errors_;  // stderr beside stdout while no caller's stream is known
  // The caller's stream is a terminal or socket that takes the refusal, so
  // the console (stderr, which a BBS may show the caller too) does not.
  bool refusal_console_off_ = false;

  bool ended_ = false;
  int end_code_ = 0;
  bool shut_down_ = false;
  std::mt19937 rng_;
};

}  // namespace welk::door_kit_parts

#endif  // WELKMORE_KIT_DOOR_KIT_PARTS_H_
