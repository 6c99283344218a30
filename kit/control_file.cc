/*
 * Reads the settings out of a node control file's lines and works out the path of the drop file
 * they point to. ParseControlFile fills a ControlFile from its defaults, and DropFilePath then
 * combines its type and drop values with a look at the disk.
 */
#include "kit/control_file.h"

#include <sys/stat.h>

#include <cctype>
#include <string_view>

#include "store/files.h"

namespace welk {
namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Carriage returns go too, so lines with CR LF ends parse the same.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

DropFileType TypeOfName(const std::string& upper) {
  if (upper == "DOORSYS") return DropFileType::kDoorSys;
  if (upper == "DOOR32") return DropFileType::kDoor32;
  if (upper == "DORINFO") return DropFileType::kDorinfo;
  if (upper == "LOCAL") return DropFileType::kLocal;
  return DropFileType::kUnsupported;
}

enum class Entry { kNone, kRegularFile, kOther };

// A failed stat of any kind counts as no entry.
Entry EntryAt(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return Entry::kNone;
  return S_ISREG(info.st_mode) ? Entry::kRegularFile : Entry::kOther;
}

}  // namespace

// A repeated keyword overrides the earlier one, and a keyword that never appears leaves its
// default.
ControlFile ParseControlFile(const std::vector<std::string>& lines) {
  ControlFile control;
  for (const std::string& raw : lines) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string keyword = Upper(line.substr(0, space));
    // Only the first blank splits the line, so a path with spaces inside stays whole.
    const std::string_view value =
        space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
    if (keyword == "BBSTYPE") {
      control.type_text = std::string(value);
      // Even an empty value gives kUnsupported; kMissing remains only when no BBSTYPE line was
      // seen.
      control.type = TypeOfName(Upper(value));
    } else if (keyword == "BBSDROP") {
      control.drop = std::string(value);
    } else if (keyword == "STATUS") {
      // Anything but OFF, an empty value included, leaves the status line on.
      control.status_line = Upper(value) != "OFF";
    } else if (keyword == "TELNET") {
      const std::string setting = Upper(value);
      control.telnet = setting == "ON"    ? TelnetSetting::kOn
                       : setting == "OFF" ? TelnetSetting::kOff
                                          : TelnetSetting::kUnset;
    } else if (keyword == "CHARSET") {
      const std::string charset = Upper(value);
      control.utf8 = charset == "UTF-8" || charset == "UTF8";
    }
  }
  return control;
}

std::string DropFileName(DropFileType type) {
  switch (type) {
    case DropFileType::kDoorSys:
      return "DOOR.SYS";
    case DropFileType::kDoor32:
      return "door32.sys";
    case DropFileType::kDorinfo:
      return "DORINFO1.DEF";
    default:
      return "";
  }
}

std::string DropFilePath(const ControlFile& control) {
  const std::string name = DropFileName(control.type);
  if (control.drop.empty()) return name;
  // One look at BBSDROP as written tells a directory (the usual case) from
  // the file itself; only a name missing as written is looked up in
  // another case.
  std::string named = control.drop;
  Entry entry = EntryAt(named);
  if (entry == Entry::kNone) {
    named = ResolveFileName(named);
    entry = EntryAt(named);
  }
  // A directory, or a name not found in any case, gets the type's file name added: "/bbs/node1"
  // with kDoor32 joins with "door32.sys". A regular file is returned under the name that was
  // found, whatever the type.
  return entry == Entry::kRegularFile ? named : JoinPath(control.drop, name);
}

}  // namespace welk
