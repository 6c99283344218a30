// LORD's list of in-game modules, "3rdparty.dat": two lines per module, the
// command LORD runs ("*" stands for the node number) and the name players see.
//
// The file is LORD's: every line the tool does not add or remove goes back
// whole, in order and byte for byte with its own line end, and the file is
// replaced only by renaming a completely written new one over it.
#ifndef WELKMORE_CONFIG_MODULE_LIST_H_
#define WELKMORE_CONFIG_MODULE_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "store/module_command.h"

namespace welk {

inline constexpr std::string_view kModuleListFile = "3rdparty.dat";
inline constexpr std::string_view kModuleName = "`0LORD `2Welkmore";

struct ModuleListLine {
  std::string text;  // without the line end
  std::string end;   // "\r\n", "\n" or "" (a last line without an end)
};

// The lines of the file at `path`; raises an internal error when it cannot be
// read.
std::vector<ModuleListLine> ReadModuleList(const std::string& path);

// Replaces the file at `path` by `lines`: written beside it first, then
// renamed over it. Raises an internal error (the old file untouched) when the
// new one cannot be written whole.
void WriteModuleList(const std::string& path, const std::vector<ModuleListLine>& lines);

// The line starts the module: it holds "WELKMO" (as the DOS tool wrote it)
// or `game_file` as a whole path component followed by a space. Compared
// with regard to case: the name line "`0LORD `2Welkmore" must not match.
bool IsModuleLine(std::string_view text, std::string_view game_file);

// Index of the last module line, or -1.
int FindModuleLine(const std::vector<ModuleListLine>& lines, std::string_view game_file);

}  // namespace welk

#endif  // WELKMORE_CONFIG_MODULE_LIST_H_
