// The BBS drop files the kit reads: how the caller is connected and how many
// minutes the caller has left.
//
// DOOR32.SYS: line 1 comm type (0 local or standard I/O, 1 serial, 2
// socket), line 2 the socket's descriptor (-1 for none), line 4 the BBS's
// name and version, line 9 minutes left (seconds when line 4 names WWIV,
// which also names its caller's socket on line 2 with comm type 0).
// DOOR.SYS: line 1 "COMn:" ("COM0:" local), line 19 minutes left.
// DORINFO1.DEF: line 4 "COMn" ("COM0" local), line 12 minutes left.
// LORD's own "info." + node file has the minutes on line 5.
// Comm type 0 does not mean nobody is connected: BBS packages on Linux run
// doors on standard input and output with it. Nor does COM1 mean a serial
// line: modern BBSes write it for every remote caller, whatever the I/O.
#ifndef WELKMORE_KIT_DROP_FILE_H_
#define WELKMORE_KIT_DROP_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace welk {

enum class CommKind {
  kStandard,  // comm type 0, COM0: the console, or the caller on standard I/O
  kComPort,   // COM1 and up in DOOR.SYS or DORINFO1.DEF: the caller on standard I/O
  kSocket,    // comm type 2: a socket, when `handle` names an open one
  kSerial,    // DOOR32.SYS comm type 1, a serial port
  kUnknown,   // a line the kit cannot read
};

struct DropFile {
  CommKind comm = CommKind::kUnknown;
  int handle = -1;         // DOOR32.SYS line 2 (comm types 0 and 2), -1 for none
  std::string port;        // the connection line as written, for messages
  std::string bbs_name;    // DOOR32.SYS line 4, "" in the other files
  int minutes_left = -1;   // -1 when the file does not say
};

DropFile ParseDoor32(const std::vector<std::string>& lines);
DropFile ParseDoorSys(const std::vector<std::string>& lines);
DropFile ParseDorinfo(const std::vector<std::string>& lines);

// Line 5 of LORD's "info." + node file, or -1 when it holds no minutes.
int ParseInfoMinutes(const std::vector<std::string>& lines);

// The caller's minutes from the drop file's and LORD's figures (-1 where a
// file does not say): a figure one of them got wrong (seconds read as
// minutes, a BBS that gives everyone the same) is checked by the other, so
// the smaller holds; -1 when neither says.
int TimeLeftMinutes(int drop_minutes, int info_minutes);

// What one stat() tells of a file: enough to see that it was written again
// or replaced by another since.
struct FileStamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_nanos = 0;
};
FileStamp StampOf(const std::string& path);

// A file named without regard to the case of its last component, with what
// one stat told of it.
struct StampedFile {
  std::string path;  // the spelling on disk; as asked when there is no such file
  FileStamp stamp;   // exists is false when there is no such file
};
// One stat when `path` is spelled as on the disk (the start's node files
// mostly are; on a network share every look is a round trip); the
// directory is read only when it is not.
StampedFile FindStamped(const std::string& path);

// The file existed at both looks and is not the same one, or not as it was.
// A file that is gone is not counted: some BBSes delete their drop file.
bool Replaced(const FileStamp& before, const FileStamp& now);

}  // namespace welk

#endif  // WELKMORE_KIT_DROP_FILE_H_
