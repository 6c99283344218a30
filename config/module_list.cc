/*
 * Splits LORD's module list into lines that each keep their own line end, joins them again for
 * writing, and finds the line that starts the module. Because nothing is normalised, a list read
 * and written without a change keeps its bytes. The installer reads, searches, appends its two
 * lines and writes, in that order.
 */
#include "config/module_list.h"

#include <optional>

#include "store/errors.h"
#include "store/files.h"

namespace welk {

std::vector<ModuleListLine> ReadModuleList(const std::string& path) {
  const std::optional<std::string> read = ReadSmallFile(path);
  if (!read) WELK_RAISE(kErrFileNotFound, "read " + ResolveFileName(path));
  const std::string& bytes = *read;
  std::vector<ModuleListLine> lines;
  size_t start = 0;
  // "a\r\nb" gives {"a", "\r\n"} and {"b", ""}; an empty file gives no lines.
  while (start < bytes.size()) {
    const size_t newline = bytes.find('\n', start);
    if (newline == std::string::npos) {
      lines.push_back({bytes.substr(start), ""});
      break;
    }
    size_t text_end = newline;
    // The first test keeps an empty first line from looking at the byte before the buffer.
    if (text_end > start && bytes[text_end - 1] == '\r') --text_end;
    lines.push_back({bytes.substr(start, text_end - start),
                     bytes.substr(text_end, newline + 1 - text_end)});
    start = newline + 1;
  }
  return lines;
}

void WriteModuleList(const std::string& path, const std::vector<ModuleListLine>& lines) {
  std::string bytes;
  for (const ModuleListLine& line : lines) bytes += line.text + line.end;
  ReplaceFile(path, bytes);
}

bool IsModuleLine(std::string_view text, std::string_view game_file) {
  if (text.find("WELKMO") != std::string_view::npos) return true;
  const std::string command = std::string(game_file) + " ";
  // Goes on after a hit inside a longer file name, since a later one may be a whole component.
  for (size_t p = text.find(command); p != std::string_view::npos; p = text.find(command, p + 1)) {
    if (p == 0 || text[p - 1] == kPathSeparator) return true;
  }
  return false;
}

int FindModuleLine(const std::vector<ModuleListLine>& lines, std::string_view game_file) {
  for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i) {
    if (IsModuleLine(lines[i].text, game_file)) return i;
  }
  return -1;
}

}  // namespace welk
