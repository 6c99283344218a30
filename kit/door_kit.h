// The door kit: the platform's real Env (NewPlatformEnv in env.h), written
// once above the small layer of kit/platform.h.
//
// The kit reaches the caller in one of three ways, chosen by LORD's node
// control file (which must exist: without it nothing tells the sysop's
// console from a BBS's pseudo-terminal) and the BBS drop file it names:
//  - local mode: the sysop plays at the console (BBSTYPE LOCAL, or a comm
//    type 0 where the system's BBSes mean the console by it); the console is
//    raw while the kit runs and its bottom row is the status line;
//  - stdio mode: the caller is on stdin/stdout and the BBS does Telnet
//    (comm type 0 or COM0 on POSIX, any other COM port, comm type 2 naming
//    no open socket: Synchronet, ENiGMA, Mystic, Talisman on Linux); on a
//    pseudo-terminal it is raw with output processing off, so the bytes go
//    out as written;
//  - socket mode: the socket named on DOOR32.SYS line 2. On the caller's own
//    connection the kit speaks Telnet itself; on a socket the BBS relays
//    (Synchronet's on Linux, or TELNET OFF in the node file) the bytes are
//    plain both ways.
// Wherever the kit does not speak Telnet, byte 0xFF goes out as a space.
// In stdio and socket modes the local console is stderr, except where the
// door's console window is the sysop's view in socket mode: it then mirrors
// the caller's screen above the status line and takes the sysop's keys
// (below), which never reach the game as the caller's.
//
// The caller is warned at 5 minutes and at 1 minute left. Every end puts the
// terminal's mode and colours back.
//
// Output is collected and sent when the program waits (a key, a sleep) or
// ends, so a screen reaches the caller in one write. Stop events only set
// flags; the end they ask for happens in the next kit call that notices it.
#ifndef WELKMORE_KIT_DOOR_KIT_H_
#define WELKMORE_KIT_DOOR_KIT_H_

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

#endif  // WELKMORE_KIT_DOOR_KIT_H_
