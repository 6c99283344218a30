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

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// The batch's reading of a directory, when one is in force.
const ScopedDirectoryNames* g_directory_names = nullptr;

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Writes all of `bytes` to `fd`, retrying after interruptions.
bool WriteAll(int fd, std::string_view bytes) {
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

// Calls `entry` with each name in `dir` ("" is the current directory);
// false when the directory cannot be read.
template <typename Entry>
bool ForEachName(const std::string& dir, Entry entry) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* found = ::readdir(d)) {
    if (!entry(found->d_name)) break;
  }
  ::closedir(d);
  return true;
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

ScopedDirectoryNames::ScopedDirectoryNames(const std::string& dir) : dir_(dir) {
  ForEachName(dir_, [&](const char* name) {
    by_folded_name_.emplace(Folded(name), name);  // the first of several spellings
    return true;
  });
  g_directory_names = this;
}

ScopedDirectoryNames::~ScopedDirectoryNames() { g_directory_names = nullptr; }

const std::string* ScopedDirectoryNames::Find(const std::string& base) const {
  auto found = by_folded_name_.find(Folded(base));
  return found == by_folded_name_.end() ? nullptr : &found->second;
}

std::optional<std::string> FindFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (Exists(path)) return path;
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  std::string dir = path.substr(0, cut);
  std::string base = path.substr(cut);
  if (base.empty()) return std::nullopt;
  if (g_directory_names != nullptr && g_directory_names->dir() == dir) {
    // The snapshot may be older than the file: the name it offers must
    // still be there.
    const std::string* entry = g_directory_names->Find(base);
    if (entry != nullptr && Exists(dir + *entry)) return dir + *entry;
    return std::nullopt;
  }
  std::optional<std::string> found;
  const std::string folded = Folded(base);
  ForEachName(dir, [&](const char* name) {
    if (Folded(name) != folded) return true;
    found = dir + name;
    return false;
  });
  return found;
}

std::string ResolveFileName(const std::string& path) { return FindFile(path).value_or(path); }

void ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string target = ResolveFileName(path);
  const std::string fresh = target + ".~" + std::to_string(::getpid());
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) WELK_RAISE(OpenErrorNumber(errno), "cannot create " + fresh);
  // LORD may run under another account: keep the old file's permissions.
  struct stat old_status;
  if (::stat(target.c_str(), &old_status) == 0) ::fchmod(fd, old_status.st_mode & 07777);
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  // The new file is whole on the disk before it takes the old one's place.
  if (!ok || ::rename(fresh.c_str(), target.c_str()) != 0) {
    ::unlink(fresh.c_str());
    WELK_RAISE(kErrDiskWrite, "cannot replace " + target);
  }
}

std::optional<int64_t> FileSize(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(ResolveFileName(path).c_str(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

bool FileExists(const std::string& path) { return FindFile(path).has_value(); }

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
  ReplaceFile(path, WithLineEnds(lines));
}

void AppendTextLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string resolved = ResolveFileName(path);
  int fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd < 0) WELK_RAISE(kErrDiskWrite, "cannot write " + resolved);
  // One write: a reader never sees half a message.
  bool ok = WriteAll(fd, WithLineEnds(lines));
  if (::close(fd) != 0) ok = false;
  if (!ok) WELK_RAISE(kErrDiskWrite, "cannot write " + resolved);
}

}  // namespace welk
