// LORD's node control file ("node" + node + ".dat"): how the BBS reaches the
// caller on that node.
//
// Plain text, one keyword per line with its value after a space; a header
// line, lines starting with ";" and keywords the kit does not use are
// ignored, and line order does not matter. The kit reads BBSTYPE (which drop
// file the BBS writes), BBSDROP (where it is), STATUS (the local status
// line), TELNET (whether the socket a DOOR32.SYS names speaks Telnet) and
// CHARSET (what the caller's terminal shows).
#ifndef WELKMORE_KIT_CONTROL_FILE_H_
#define WELKMORE_KIT_CONTROL_FILE_H_

#include <string>
#include <vector>

namespace welk {

enum class DropFileType {
  kMissing,      // no BBSTYPE line
  kUnsupported,  // a BBSTYPE the kit cannot read (WWIV, QBBS, ...)
  kLocal,        // no BBS: the sysop plays at the console
  kDoorSys,      // DOOR.SYS
  kDoor32,       // DOOR32.SYS
  kDorinfo,      // DORINFO1.DEF
};

// TELNET ON: the socket is the caller's own Telnet connection and the kit
// speaks Telnet on it. TELNET OFF: the BBS (or a bridge) relays the socket
// and already speaks Telnet to the caller, so it carries plain bytes.
// Without the keyword the kit decides from the drop file.
enum class TelnetSetting { kUnset, kOn, kOff };

struct ControlFile {
  DropFileType type = DropFileType::kMissing;
  std::string type_text;   // the BBSTYPE value as written
  std::string drop;        // the BBSDROP value: a directory or the file itself
  bool status_line = true; // STATUS OFF turns the local status line off
  TelnetSetting telnet = TelnetSetting::kUnset;  // TELNET ON / OFF; another value is unset
  // CHARSET UTF-8 (or UTF8): the caller's terminal takes UTF-8 and the BBS
  // passes the door's bytes on as they are (WWIV), so the kit sends its
  // CP437 as UTF-8. Any other value, or none, is CP437 as it is.
  bool utf8 = false;
};

ControlFile ParseControlFile(const std::vector<std::string>& lines);

// The standard file name of a drop file type ("" for the others).
std::string DropFileName(DropFileType type);

// The drop file the control file names: BBSDROP itself when it is an
// existing file (any case), otherwise the type's file name in the directory
// BBSDROP names (the current directory when BBSDROP is empty), as the type
// spells it: FindStamped (drop_file.h) finds it in any case.
std::string DropFilePath(const ControlFile& control);

}  // namespace welk

#endif  // WELKMORE_KIT_CONTROL_FILE_H_
