// The door kit: the platform's real Env (NewPlatformEnv in env.h), written
// once above the small layer of common/platform.h.
//
// The kit reaches the caller in one of three ways, chosen by LORD's node
// control file and the BBS drop file it names:
//  - local mode: the sysop plays at the console (BBSTYPE LOCAL, a comm type 0
//    where the system's BBSes mean the console by it, or no control file and
//    a terminal on stdin); the console is raw while the kit runs and its
//    bottom row is the status line;
//  - stdio mode: the caller is on stdin/stdout and the BBS does Telnet
//    (Synchronet, ENiGMA, Mystic, Talisman on Linux);
//  - socket mode: an inherited Telnet socket named on DOOR32.SYS line 2; the
//    kit speaks Telnet itself.
// In stdio and socket modes the local console is stderr, except where the
// door's console window is the sysop's view in socket mode: it then mirrors
// the caller's screen above the status line and takes the sysop's keys
// (below), which never reach the game as the caller's.
//
// Output is collected and sent when the program waits (a key, a sleep) or
// ends, so a screen reaches the caller in one write. Stop events only set
// flags; the end they ask for happens in the next kit call that notices it.
#ifndef WELKMORE_COMMON_DOOR_KIT_H_
#define WELKMORE_COMMON_DOOR_KIT_H_

#include <string>
#include <string_view>
#include <vector>

namespace welk {

// The sysop's keys on the console of a socket visit.
enum class SysopKey {
  kHangUp,    // Alt-H: the eject, with the caller's records written back
  kMoreTime,  // Up arrow: five minutes more for the caller
  kLessTime,  // Down arrow: five minutes less
  kBreak,     // Ctrl-C: the outside stop (exit code 255)
};

// The minutes one kMoreTime or kLessTime gives or takes.
inline constexpr int kSysopTimeStep = 5;

// Decodes the console's bytes into sysop keys, appending them to `keys`;
// every other key is dropped. `pending` holds an unfinished ESC sequence
// between calls.
void DecodeSysopKeys(std::string* pending, std::string_view bytes, std::vector<SysopKey>* keys);

}  // namespace welk

#endif  // WELKMORE_COMMON_DOOR_KIT_H_
