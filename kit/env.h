// Env: everything Welkmore needs from outside its own data files.
//
// The game and the configuration tool reach the caller's terminal, the sysop's
// local console, the clock, sleeping and random draws only through this one
// interface. The real implementation is the door kit (door_kit.cc), written
// once above each system's small layer (platform.h): the connection to the
// caller chosen from LORD's node control file and the BBS drop file. Tests use
// the in-memory scripted terminal of helpers/memenv, which runs a whole visit
// in-process with scripted keys, a fixed seed and no real waiting.
//
// Guarantees every implementation gives:
//  - Calls are made from one thread; none is reentrant.
//  - Output is bytes in the host game's character set (CP437), no colour codes.
//  - An end the kit decides (carrier lost, inactivity, time limit, the sysop's
//    eject, an outside stop) is reported by throwing ProgramEnd from the call
//    that noticed it, after the kit has shown its own line. The caller unwinds
//    to its top level, runs its write-back and exits with the code given.
//  - File access is not part of Env: data files are real files in real
//    directories, in tests too (temporary directories).
#ifndef WELKMORE_KIT_ENV_H_
#define WELKMORE_KIT_ENV_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_env.h"

namespace welk {

// A calendar date and time of day in local time.
struct LocalTime {
  int year = 0;    // e.g. 2026
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

// Thrown by KitStart when it cannot reach a caller (no node file, an unusable
// drop file): `line` names the file and says why. Nothing has been shown
// yet; the program shows it as a start-up refusal (BeginRefusal) and ends.
struct KitRefusal {
  std::string line;
};

// Settings the game makes once after the kit has started.
struct KitSettings {
  int node = 0;                      // the node number (0..255)
  int status_foreground = 14;        // colours of the local status line
  int status_background = 1;
  std::string time_limit_notice;     // shown to the caller when time runs out
  std::string program_name;          // shown on the status line, <= 60 chars
  std::string caller_name;           // shown on the status line, <= 30 chars
  bool local_ansi = true;            // interpret ANSI on the local screen
};

// The store's part of it (store/store_env.h: the wait clock, the sleep, the
// check for an end while waiting, the console's bytes) is declared there,
// under the store, and documented there.
class Env : public StoreEnv {
 public:

  // ---- The caller's terminal (through the door kit) ----

  // Starts the door kit with LORD's node control file `control_file` (a file
  // name in the current directory, matched without regard to case). Reads the
  // control file and the BBS drop file it names, opens the connection to the
  // caller (or local mode) and installs the kit's own end handling. Before it
  // returns, the caller-side operations below must not be used. A start that
  // cannot reach a caller throws KitRefusal.
  virtual void KitStart(const std::string& control_file) = 0;

  // The lines of LORD's drop file "info." + node (the node of KitStart's
  // control file; in the current directory, any case) as KitStart read them
  // for the caller's minutes, so that a run reads the file once; nullopt
  // when KitStart found no such file.
  virtual std::optional<std::vector<std::string>> KitInfoLines() = 0;

  // Applies the game's settings to the kit (status line, notices, node).
  virtual void ApplyKitSettings(const KitSettings& settings) = 0;

  // Minutes the caller has left as the BBS reported them, or -1 when the drop
  // file did not say.
  virtual int MinutesLeft() = 0;

  // Sends `bytes` to the caller unchanged and echoes them on the local screen.
  // "\r\n" is the line end.
  virtual void KitWrite(std::string_view bytes) = 0;

  // Switches the caller's terminal and the local screen to PC colour `colour`
  // (0..15; 16..31 blink). 32 or more, or the colour already selected, does
  // nothing.
  virtual void KitSetColour(int colour) = 0;

  // Clears the caller's screen and the local window; the colour stays.
  virtual void KitClearScreen() = 0;

  // Waits for one key from the caller (or the local keyboard) and returns it
  // without echo, decoded as key_input.h says: Enter is '\r', cursor and
  // function keys are no key at all, a UTF-8 character is its CP437 byte.
  // Output written before the call goes out first, unless a burst of keys
  // is already waiting (more than a caller types ahead by hand): then it is
  // held back until the input is drained (a clear screen drops what is
  // held, as it would wipe it). Throws ProgramEnd when the kit ends the run
  // while waiting (carrier lost, inactivity, time limit, eject).
  virtual char KitReadKey() = 0;

  // Whether a burst of keys is typed ahead (more than a caller types ahead
  // by hand: key_input.h, kBurstKeys). A screen drawn now would be held back
  // and wiped unseen by the next one, so a menu that redraws itself for
  // every key may skip the redraw. Never waits.
  virtual bool KitBurstWaiting() = 0;

  // ---- The sysop's local console ----

  // LocalWrite, the console's bytes, is the store's: store/store_env.h.

  // Sets the local text colour (0..15).
  virtual void LocalSetColour(int colour) = 0;

  // Clears the local console and homes the cursor.
  virtual void LocalClearScreen() = 0;

  // Moves the local cursor to (column, row), both counted from 1.
  virtual void LocalGotoXY(int column, int row) = 0;

  // Reads one key from the local keyboard without echo. Throws ProgramEnd{0}
  // at the end of input.
  virtual char LocalReadKey() = 0;

  // Reads one typed line (at most `max_length` characters, Enter ends it)
  // with the console's own echo; the line end is not included. It keeps the
  // characters the caller's line editor keeps (key_input.h: EditLine), so no
  // control character reaches a record. Throws ProgramEnd{0} at the end of
  // input.
  virtual std::string LocalReadLine(int max_length) = 0;

  // Adds one line to the system's log (syslog on POSIX, the event log on
  // Windows), for an error the run's own log file cannot take (the share
  // it lies on went away). Best effort: a log that cannot be reached loses
  // the line.
  virtual void SystemLog(const std::string& line) = 0;

  // ---- Start-up refusals ----

  // A refusal at start-up (the program cannot start for this caller) must
  // reach the caller once. From BeginRefusal to EndRefusal, local output
  // goes to the caller's stream as well as the local console, but to the
  // caller's stream alone where that is a terminal or socket (a BBS may show
  // the console, standard error, to the caller as well); before KitStart has
  // found the caller, to standard output, and to standard error too unless
  // standard output is a terminal or socket. EndRefusal sends it, keeps it
  // readable for about 3 seconds or until a key, and resets the colours. The
  // scripted terminal has one screen and no waiting: for it both do nothing.
  virtual void BeginRefusal() {}
  virtual void EndRefusal() {}

  // ---- Time and chance ----

  // NowMillis, SleepMillis and CheckEndWhileWaiting, the waits' clock, are
  // the store's: store/store_env.h.

  // The local calendar date and time.
  virtual LocalTime Now() = 0;

  // A uniform random integer in 0..n-1; n must be at least 1.
  virtual int Random(int n) = 0;

  // Answers still typed ahead after a ";" in a line read by KitReadLine.
  // Owned by the line editor of the text layer.
  std::string& TypeAhead() { return type_ahead_; }

 private:
  std::string type_ahead_;
};

// The platform's real Env: the door kit for the game, the console for the
// configuration tool. Its local side works at once; the caller side after
// KitStart.
std::unique_ptr<Env> NewPlatformEnv();

}  // namespace welk

#endif  // WELKMORE_KIT_ENV_H_
