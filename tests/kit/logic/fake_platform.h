// A scripted layer under the door kit: the caller's socket, the sysop's
// console, the stop events and the clock as plain fields, so the kit's
// logic runs in-process with no real stream, wait or console. It stands in
// for platform_posix.cc / platform_windows.cc in the kit logic tests.
#ifndef WELKMORE_TESTS_KIT_LOGIC_FAKE_PLATFORM_H_
#define WELKMORE_TESTS_KIT_LOGIC_FAKE_PLATFORM_H_

#include <cstdint>
#include <string>

namespace welk::fake_platform {

// The socket handle the fake BBS hands over.
inline constexpr int64_t kSocketHandle = 7;

struct World {
  // The system's choices (Windows: both true; POSIX: both false).
  bool sysop_view = true;         // ConsoleIsSysopViewInSocketMode
  bool standard_is_console = true;  // StandardCommIsConsole
  bool console_is_terminal = true;  // stdin and stdout are a console

  std::string caller_keys;      // bytes the caller has sent, not yet read
  bool caller_gone = false;     // the caller's end is closed once they are read
  std::string to_caller;        // what reached the caller
  bool caller_stalled = false;  // the caller's stream takes nothing (a client that stopped reading)
  int64_t waited_on_caller = 0; // milliseconds the kit waited for the caller's stream to take more
  std::string sysop_keys;       // the console's keys, not yet read
  std::string console;          // what the console showed (standard output)
  std::string errors;           // standard error
  std::string standard_input;   // stdin when it is no console
  unsigned stops = 0;           // platform::kStop* bits
  int64_t now_millis = 1000000;
};

// The one world of the test program; Reset() puts it back as new.
World& TheWorld();
void Reset();

}  // namespace welk::fake_platform

#endif  // WELKMORE_TESTS_KIT_LOGIC_FAKE_PLATFORM_H_
