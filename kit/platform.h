// The small layer under the door kit: the few calls each operating system
// supplies, so that the kit's logic (door_kit.cc) exists once and knows no
// platform.
//
// Each system implements all of it: platform_posix.cc (descriptors, poll,
// termios, signals), and platform_windows.cc (Winsock, the standard handles,
// console control events) with console_windows.cc (the console API). Every call is made from the one
// thread of the program, except that the stop events may be noted from a
// signal handler or a console control thread; they only set flags.
//
// Guarantees every implementation gives:
//  - Writes never block for long: a stream that takes nothing reports it and
//    the kit decides how long to wait.
//  - A read waits at most its timeout and returns early when a stop event
//    comes in.
//  - Keys of the local console arrive as the bytes an ANSI terminal sends:
//    CP437 characters, CR for Enter, ESC "[A".."[D" for the arrow keys, other
//    cursor and function keys as ESC "[" ... sequences, Alt + a letter as ESC
//    and the letter.
//  - Bytes written to the local console are CP437 with ANSI colour, cursor,
//    clear and scroll-region sequences; the layer shows them correctly on its
//    console (converting them when the console needs it).
#ifndef WELKMORE_KIT_PLATFORM_H_
#define WELKMORE_KIT_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/env.h"

namespace welk::platform {

// ---- Streams: the caller's connection and the standard handles ----

enum class StreamKind { kNone, kHandle, kSocket };

// A descriptor on POSIX; a HANDLE or a SOCKET on Windows.
struct Stream {
  StreamKind kind = StreamKind::kNone;
  intptr_t handle = -1;
};

Stream StandardInput();
Stream StandardOutput();
Stream StandardError();

// The stream is a terminal (POSIX) or a console (Windows).
bool IsTerminal(Stream stream);

// What carries a stream, as far as a caller can be at its other end: a
// terminal or console, a pipe, a socket, or something else (a file, the null
// device, nothing), where no caller can be.
enum class Carrier { kTerminal, kPipe, kSocket, kNoCaller };
Carrier CarrierOf(Stream stream);

// Closes what the door inherited and does not use (a BBS's listening socket,
// other callers' sockets, its own files), so the door keeps none of them
// open: every descriptor or handle but the standard three, `keep`, and
// those the program opened itself.
void CloseInheritedDescriptors(Stream keep);

// The two streams lead to the same file, pipe, socket or console.
bool SameStream(Stream a, Stream b);

// Takes the socket a BBS handed over as `handle` (DOOR32.SYS line 2): true
// when it is an open stream socket, which is then readied for the kit (sends
// without delay, not passed on to programs the door might start).
bool AdoptSocket(int64_t handle, Stream* socket);

// Writes what the stream takes now of `size` bytes without blocking: the
// count written, 0 when it takes nothing at the moment, -1 when it failed
// (the caller is gone).
long WriteSome(Stream stream, const char* data, size_t size);

// Waits up to `millis` for the stream to take more.
void WaitWritable(Stream stream, int millis);

// Reads what has arrived, waiting up to `timeout_millis` for something: the
// count read (> 0), 0 when nothing came in time or a stop event came, -1 when
// the stream ended or failed.
long ReadSome(Stream stream, char* buffer, size_t size, int timeout_millis);

// ---- The local console ----

// What raw mode does to output. The sysop's console keeps the terminal's
// own output processing; a caller's pseudo-terminal gets the bytes exactly as
// the kit writes them (a BBS leaves it in cooked defaults, which would turn
// every CR LF into CR CR LF and expand tabs).
enum class RawOutput { kProcessed, kExact };

// Makes the console raw (keys one by one, no echo, Ctrl-C a key, CR as
// typed), saving its mode first; false when it is no console. The mode saved
// is put back by RestoreConsoleMode, at every end including a crash.
bool EnterRawMode(RawOutput output = RawOutput::kProcessed);
void RestoreConsoleMode();

// The console's rows and columns; false when they cannot be had.
bool ConsoleSize(Stream output, int* rows, int* columns);

// Readies `output` for the kit's bytes and tells how it shows them: true
// when CP437 must be converted to UTF-8 first (a POSIX terminal in a UTF-8
// locale); a Windows console is switched to code page 437 instead.
bool PrepareConsoleOutput(Stream output);

// On this system, a drop file's comm type 0 (COM0) means the local console
// (Windows BBSes) rather than the caller on standard input and output (POSIX
// BBSes run such doors on pipes or a pseudo-terminal).
bool StandardCommIsConsole();

// While a caller is connected by socket, the door's console window is the
// sysop's view of the visit (it mirrors the caller's screen, shows the
// status line and takes the sysop's keys), as Windows door kits give it.
bool ConsoleIsSysopViewInSocketMode();

// On this system, the socket Synchronet names in DOOR32.SYS is one end of a
// pair it relays (Synchronet for Linux speaks Telnet to the caller itself),
// rather than the caller's own connection (Synchronet for Windows).
bool SynchronetRelaysItsSocket();

// ---- Stop events ----

// Bits of PendingStops().
inline constexpr unsigned kStopHangup = 1;     // the line is gone (SIGHUP)
inline constexpr unsigned kStopTerminate = 2;  // the BBS or the sysop ends the door: the eject
inline constexpr unsigned kStopInterrupt = 4;  // a break key: the outside stop

// Installs the handlers that note the stop events (signals; console control
// events) and ignores a broken pipe. May be called again.
void InstallStopHandlers();

// The stop events noted so far; they stay noted.
unsigned PendingStops();

// The console changed its size since the last call.
bool TakeResized();

// ---- Time ----

// Milliseconds on a clock that never goes backwards.
int64_t MonotonicMillis();

// The local calendar date and time.
LocalTime LocalClock();

// Waits `millis`, returning early when a stop event comes in.
void SleepUnlessStopped(int millis);

// A seed for the random draws that differs from run to run.
uint32_t ClockSeed();

// ---- The program itself ----

// Keeps the program file's pages in memory for the rest of the run (best
// effort), so a program run from a network share that goes away still has
// its code and ends through its error path. Where the system does not say
// which pages are the program's, or refuses to lock them, nothing changes.
void KeepProgramInMemory();

// ---- The system's log ----

// Adds `line` to the system's log as an error of "welkmo": syslog (the
// user facility) on POSIX, the Application event log on Windows. Best
// effort; nothing is reported back.
void WriteSystemLog(const std::string& line);

}  // namespace welk::platform

#endif  // WELKMORE_KIT_PLATFORM_H_
