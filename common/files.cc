#include "common/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "common/errors.h"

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

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Writes all of `bytes` to `fd`, retrying after interruptions.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string WithLineEnds(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines, int mode) {
  std::string resolved = ResolveFileName(path);
  int fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | mode, 0666);
  if (fd < 0) WELK_RAISE(kErrDiskWrite, "cannot write " + resolved);
  bool ok = WriteAll(fd, WithLineEnds(lines));
  if (::close(fd) != 0) ok = false;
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
  if (path.empty() || Exists(path)) return path;
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  std::string dir = path.substr(0, cut);
  std::string base = path.substr(cut);
  if (base.empty()) return path;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return path;
  std::string found = path;
  while (const dirent* entry = ::readdir(d)) {
    if (SameIgnoringCase(entry->d_name, base)) {
      found = dir + entry->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

bool FileExists(const std::string& path) { return !path.empty() && Exists(ResolveFileName(path)); }

void DeleteIfExists(const std::string& path) {
  if (path.empty()) return;
  ::unlink(ResolveFileName(path).c_str());
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return std::string(".") + kPathSeparator;
  return WithSeparator(buffer);
}

std::string ProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return CurrentDirectory();
  std::string path(buffer, static_cast<size_t>(n));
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
  WriteTextFile(path, lines, O_TRUNC);
}

void AppendTextLines(const std::string& path, const std::vector<std::string>& lines) {
  WriteTextFile(path, lines, O_APPEND);
}

}  // namespace welk
