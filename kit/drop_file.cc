/*
 * Turns the lines of a BBS drop file into a DropFile, and takes stamps of files on disk so that a
 * later look can tell whether one was rewritten. The parsers share one path: Line picks and trims
 * a line, LineNumber and Minutes turn it into a checked number, and FromComPort reads the port
 * names. Nothing here throws on a short or garbled file itself; such fields keep the defaults of
 * DropFile. The functions keep no state between calls.
 */
#include "kit/drop_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "kit/text.h"
#include "store/files.h"

namespace welk {
namespace {

// Counts from 1, as the file formats do; a missing or blank line comes back empty. The result
// points into `lines`, so it must not outlive them.
std::string_view Line(const std::vector<std::string>& lines, size_t number) {
  if (number == 0 || number > lines.size()) return {};
  std::string_view line = lines[number - 1];
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

// The whole line as a number that fits an int, or `fallback`.
int LineNumber(const std::vector<std::string>& lines, size_t number, int fallback) {
  int64_t value = 0;
  if (!ParseKitNumber(Line(lines, number), &value)) return fallback;
  // Checked before narrowing: 4294967296 would otherwise typically become 0 and pass for comm type
  // 0.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return fallback;
  }
  return static_cast<int>(value);
}

// Minutes are -1 (unknown) unless the line holds a number of 0 or more.
int Minutes(const std::vector<std::string>& lines, size_t number) {
  const int minutes = LineNumber(lines, number, -1);
  return minutes < 0 ? -1 : minutes;
}

// "COM0", "COM1:", ...: COM0 is local, any other port a remote caller.
DropFile FromComPort(std::string_view port) {
  DropFile drop;
  drop.port = std::string(port);
  // The port was copied above, so messages keep the colon that is dropped here for parsing.
  if (!port.empty() && port.back() == ':') port.remove_suffix(1);
  if (port.size() < 4 || std::toupper(static_cast<unsigned char>(port[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(port[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(port[2])) != 'M') {
    return drop;
  }
  int64_t number = 0;
  // The size check above makes port[3] readable. Its digit test refuses a sign or blank after
  // "COM", whatever the number parser accepts.
  if (!ParseKitNumber(port.substr(3), &number) || port[3] < '0' || port[3] > '9') return drop;
  drop.comm = number == 0 ? CommKind::kStandard : CommKind::kComPort;
  return drop;
}

bool NamesWwiv(std::string_view bbs_name) {
  if (bbs_name.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if (std::toupper(static_cast<unsigned char>(bbs_name[i])) != "WWIV"[i]) return false;
  }
  return true;
}

}  // namespace

DropFile ParseDoor32(const std::vector<std::string>& lines) {
  DropFile drop;
  drop.port = std::string(Line(lines, 1));
  // An unreadable line gives -1, which lands in the default case and leaves kUnknown.
  switch (LineNumber(lines, 1, -1)) {
    case 0:
      // WWIV names its caller's socket here with comm type 0 too.
      drop.comm = CommKind::kStandard;
      drop.handle = LineNumber(lines, 2, -1);
      break;
    case 1:
      drop.comm = CommKind::kSerial;
      break;
    case 2:
      drop.comm = CommKind::kSocket;
      drop.handle = LineNumber(lines, 2, -1);
      break;
    default:
      break;
  }
  drop.bbs_name = std::string(Line(lines, 4));
  drop.minutes_left = Minutes(lines, 9);
  // WWIV writes seconds there (15120 for 252 minutes): the whole minutes count.
  if (drop.minutes_left > 0 && NamesWwiv(drop.bbs_name)) drop.minutes_left /= 60;
  return drop;
}

DropFile ParseDoorSys(const std::vector<std::string>& lines) {
  DropFile drop = FromComPort(Line(lines, 1));
  drop.minutes_left = Minutes(lines, 19);
  return drop;
}

DropFile ParseDorinfo(const std::vector<std::string>& lines) {
  DropFile drop = FromComPort(Line(lines, 4));
  drop.minutes_left = Minutes(lines, 12);
  return drop;
}

int ParseInfoMinutes(const std::vector<std::string>& lines) { return Minutes(lines, 5); }

// The negative checks come first because a plain minimum would let -1 win: -1 and 60 give 60,
// while 252 and 60 give 60.
int TimeLeftMinutes(int drop_minutes, int info_minutes) {
  if (drop_minutes < 0) return info_minutes;
  if (info_minutes < 0) return drop_minutes;
  return std::min(drop_minutes, info_minutes);
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  // Any failure of stat, not just a missing file, leaves exists false.
  if (stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<int64_t>(info.st_size);
#ifdef _WIN32
  // Whole seconds, scaled so that both branches store the same unit.
  stamp.modified_nanos = static_cast<int64_t>(info.st_mtime) * 1000000000;
#else
  stamp.modified_nanos = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
#endif
  return stamp;
}

StampedFile FindStamped(const std::string& path) {
  StampedFile found{path, StampOf(path)};
  if (found.stamp.exists) return found;
  // When the search finds nothing, `found` keeps the path as asked.
  if (const std::optional<std::string> other = FindFile(path)) found = {*other, StampOf(*other)};
  return found;
}

bool Replaced(const FileStamp& before, const FileStamp& now) {
  return before.exists && now.exists &&
         (before.device != now.device || before.inode != now.inode || before.size != now.size ||
          before.modified_nanos != now.modified_nanos);
}

}  // namespace welk
