#include "common/files.h"

#include <cstdio>

#include "common/errors.h"
#include "common/file_io.h"

namespace welk {
namespace {

bool IsSeparator(char c) { return c == '/' || c == kPathSeparator; }

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0'; ++i) {
    if (i >= b.size() || FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return i == b.size();
}

bool Exists(const std::string& path) { return file_io::PathExists(path); }

std::string WithLineEnds(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines,
                   file_io::Access access) {
  std::string resolved = ResolveFileName(path);
  file_io::File file;
  int error = 0;
  if (!file_io::OpenFile(resolved, access, &file, &error)) {
    WELK_RAISE(kErrDiskWrite, "cannot write " + resolved);
  }
  const std::string bytes = WithLineEnds(lines);
  bool ok = file_io::WriteAll(file, bytes.data(), bytes.size());
  if (!file_io::CloseFile(file)) ok = false;
  if (!ok) WELK_RAISE(kErrDiskWrite, "cannot write " + resolved);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::FILE* f = std::fopen(ResolveFileName(path).c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return bytes;
}

}  // namespace

std::string WithSeparator(const std::string& dir) {
  if (dir.empty() || IsSeparator(dir.back())) return dir;
  return dir + kPathSeparator;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return WithSeparator(dir) + name;
}

std::string ResolveFileName(const std::string& path) {
  if (path.empty() || file_io::NamesIgnoreCase() || Exists(path)) return path;
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  std::string dir = path.substr(0, cut);
  std::string base = path.substr(cut);
  if (base.empty()) return path;
  std::string found = path;
  file_io::ForEachName(dir, [&](const std::string& name) {
    if (!SameIgnoringCase(name.c_str(), base)) return false;
    found = dir + name;
    return true;
  });
  return found;
}

bool FileExists(const std::string& path) { return !path.empty() && Exists(ResolveFileName(path)); }

void DeleteIfExists(const std::string& path) {
  if (path.empty()) return;
  file_io::RemoveFile(ResolveFileName(path));
}

std::string CurrentDirectory() {
  const std::string here = file_io::CurrentDir();
  if (here.empty()) return std::string(".") + kPathSeparator;
  return WithSeparator(here);
}

std::string ProgramDirectory() {
  const std::string path = file_io::ProgramPath();
  if (path.empty()) return CurrentDirectory();
  size_t slash = path.find_last_of(kPathSeparator);
  return slash == std::string::npos ? CurrentDirectory() : path.substr(0, slash + 1);
}

std::optional<std::vector<std::string>> ReadTextLines(const std::string& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes->size()) {
    size_t end = bytes->find('\n', start);
    size_t next = end == std::string::npos ? bytes->size() : end + 1;
    if (end == std::string::npos) end = bytes->size();
    size_t stop = end;
    if (stop > start && (*bytes)[stop - 1] == '\r') --stop;
    lines.push_back(bytes->substr(start, stop - start));
    start = next;
  }
  return lines;
}

std::optional<std::string> ReadFirstLine(const std::string& path, size_t max_length) {
  std::optional<std::vector<std::string>> lines = ReadTextLines(path);
  if (!lines) return std::nullopt;
  if (lines->empty()) return std::string();
  return lines->front().substr(0, max_length);
}

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
  WriteTextFile(path, lines, file_io::Access::kCreate);
}

void AppendTextLines(const std::string& path, const std::vector<std::string>& lines) {
  WriteTextFile(path, lines, file_io::Access::kAppend);
}

}  // namespace welk
