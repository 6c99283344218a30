/*
 * Finds files without regard to the case of their names, and reads, appends to, replaces and
 * deletes them. FindFile tries the exact spelling first, then the directory's names, taken from
 * the snapshot behind g_directory_names when that covers the same directory. Text writers build
 * all their bytes in memory, then append them or hand them to a PreparedReplacement, whose
 * constructor must finish the new file before Commit renames it. Failed writes raise an internal
 * error, while failed reads give nullopt.
 */
#include "common/files.h"

#include <cstdio>
#include <string_view>

#include "common/errors.h"
#include "common/file_io.h"

namespace welk {
namespace {

bool IsSeparator(char c) { return c == '/' || c == kPathSeparator; }

// Folds ASCII letters only, whatever the locale; other bytes, such as those of accented letters in
// UTF-8, must match exactly.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldCase(c);
  return folded;
}

// The batch's reading of a directory, when one is in force.
const ScopedDirectoryNames* g_directory_names = nullptr;

bool Exists(const std::string& path) { return file_io::PathExists(path); }

std::string WithLineEnds(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

// Appends in one write: a reader never sees half a message.
void AppendTextFile(const std::string& path, const std::vector<std::string>& lines) {
  const file_io::Access access = file_io::Access::kAppend;
  std::string resolved = ResolveFileName(path);
  file_io::File file;
  int error = 0;
  if (!file_io::OpenFile(resolved, access, &file, &error)) {
    WELK_RAISE(kErrDiskWrite, "cannot write " + resolved);
  }
  const std::string bytes = WithLineEnds(lines);
  bool ok = file_io::WriteAll(file, bytes.data(), bytes.size());
  // Closing can report a write error that the writes themselves did not, so its result counts too.
  if (!file_io::CloseFile(file)) ok = false;
  if (!ok) WELK_RAISE(kErrDiskWrite, "cannot write " + resolved);
}

// A read that fails midway gives nullopt as well, so a caller never takes part of a file for the
// whole.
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
  // A separator added to an empty name would turn the current directory into the root.
  if (dir.empty() || IsSeparator(dir.back())) return dir;
  return dir + kPathSeparator;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return WithSeparator(dir) + name;
}

ScopedDirectoryNames::ScopedDirectoryNames(const std::string& dir) : dir_(dir) {
  // Where the system ignores case the map stays empty, because FindFile returns before it would
  // consult it.
  if (!file_io::NamesIgnoreCase()) {
    file_io::ForEachName(dir_, [&](const std::string& name) {
      by_folded_name_.emplace(Folded(name), name);  // the first of several spellings
      return false;
    });
  }
  g_directory_names = this;
}

ScopedDirectoryNames::~ScopedDirectoryNames() { g_directory_names = nullptr; }

// The pointer leads into the map and is good only while this object lives.
const std::string* ScopedDirectoryNames::Find(const std::string& base) const {
  auto found = by_folded_name_.find(Folded(base));
  return found == by_folded_name_.end() ? nullptr : &found->second;
}

std::optional<std::string> FindFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (Exists(path)) return path;
  if (file_io::NamesIgnoreCase()) return std::nullopt;
  // Splits after the last separator: "data/Mail.dat" gives "data/" and "Mail.dat". Only the second
  // part is matched without regard to case; the directory must be spelled as it is on disk.
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  std::string dir = path.substr(0, cut);
  std::string base = path.substr(cut);
  // A path that ends in a separator has no file name to look up.
  if (base.empty()) return std::nullopt;
  if (g_directory_names != nullptr && g_directory_names->dir() == dir) {
    // The snapshot may be older than the file: the name it offers must
    // still be there.
    const std::string* entry = g_directory_names->Find(base);
    if (entry != nullptr && Exists(dir + *entry)) return dir + *entry;
    // A miss does not fall back to reading the directory, which would cost the batch the reading
    // it shares.
    return std::nullopt;
  }
  std::optional<std::string> found;
  const std::string folded = Folded(base);
  // With several spellings on disk, the first in directory order wins, and returning true ends the
  // walk there.
  file_io::ForEachName(dir, [&](const std::string& name) {
    if (Folded(name) != folded) return false;
    found = dir + name;
    return true;
  });
  return found;
}

std::string ResolveFileName(const std::string& path) { return FindFile(path).value_or(path); }

bool FileExists(const std::string& path) { return FindFile(path).has_value(); }

// `target_` is declared before `fresh_` and so is ready when `fresh_` is built from it: "a.dat" in
// process 812 gives "a.dat.~812". Being in the same directory keeps the later rename within one
// file system.
PreparedReplacement::PreparedReplacement(const std::string& path, std::string_view bytes)
    : target_(ResolveFileName(path)), fresh_(target_ + ".~" + std::to_string(file_io::ProcessId())) {
  file_io::File file;
  int error = 0;
  if (!file_io::OpenFile(fresh_, file_io::Access::kCreate, &file, &error)) {
    WELK_RAISE(error, "cannot create " + fresh_);
  }
  // LORD may run under another account: keep the old file's permissions.
  file_io::CopyPermissions(target_, file);
  bool ok = file_io::WriteAll(file, bytes.data(), bytes.size()) && file_io::SyncFile(file);
  if (!file_io::CloseFile(file)) ok = false;
  if (!ok) {
    // An exception from a constructor skips the destructor, so the unfinished file is removed
    // here.
    file_io::RemoveFile(fresh_);
    WELK_RAISE(kErrDiskWrite, "cannot replace " + target_);
  }
}

PreparedReplacement::~PreparedReplacement() {
  if (pending_) file_io::RemoveFile(fresh_);
}

void PreparedReplacement::Commit() {
  // The new file is whole on the disk before it takes the old one's place.
  pending_ = false;
  // With `pending_` already cleared the destructor removes nothing, so a failed rename has to
  // clean up here.
  if (!file_io::MoveOver(fresh_, target_)) {
    file_io::RemoveFile(fresh_);
    WELK_RAISE(kErrDiskWrite, "cannot replace " + target_);
  }
}

void ReplaceFile(const std::string& path, std::string_view bytes) { PreparedReplacement(path, bytes).Commit(); }

void DeleteIfExists(const std::string& path) {
  // A removal that fails further down is not reported either.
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
  // The cut keeps the separator: "/opt/x/prog" gives "/opt/x/".
  return slash == std::string::npos ? CurrentDirectory() : path.substr(0, slash + 1);
}

// A line end closes a line and does not open another: "a\r\nb" and "a\r\nb\r\n" both give "a" and
// "b", while "\n\n" gives two empty lines. An empty file gives no lines.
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
    // At most one CR is dropped, and the test against `start` keeps an empty line from looking at
    // the byte before it.
    if (stop > start && (*bytes)[stop - 1] == '\r') --stop;
    lines.push_back(bytes->substr(start, stop - start));
    start = next;
  }
  return lines;
}

// Reads the whole file to get one line; `max_length` counts bytes.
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
  AppendTextFile(path, lines);
}

}  // namespace welk
