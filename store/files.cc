#include "store/files.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "store/errors.h"
#include "store/file_io.h"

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
  const std::string resolved = ResolveFileName(path);
  file_io::File file;
  int error = 0;
  if (!file_io::OpenFile(resolved, file_io::Access::kAppend, &file, &error)) {
    WELK_RAISE(kErrDiskWrite, "write " + resolved);
  }
  const std::string bytes = WithLineEnds(lines);
  bool ok = file_io::WriteAll(file, bytes.data(), bytes.size());
  if (!file_io::CloseFile(file)) ok = false;
  if (!ok) WELK_RAISE(kErrDiskWrite, "write " + resolved);
}

// A new file beside `target` under a name nothing has: a name that exists
// (a planted link, a killed run's stray of the same process id) is never
// opened, only passed over.
std::string CreateFreshBeside(const std::string& target, file_io::File* file) {
  int error = 0;
  for (int attempt = 0; attempt < kReplacementNameTries; ++attempt) {
    const std::string fresh = ReplacementName(target, attempt);
    if (file_io::OpenFile(fresh, file_io::Access::kCreateNew, file, &error)) return fresh;
    if (error == kErrFileNotFound || !file_io::NameTaken(fresh)) break;
  }
  WELK_RAISE(error, "replace " + target + ": cannot create its new file");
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
  if (!file_io::NamesIgnoreCase()) {
    file_io::ForEachName(dir_, [&](const std::string& name) {
      by_folded_name_.emplace(Folded(name), name);  // the first of several spellings
      return false;
    });
  }
  g_directory_names = this;
}

ScopedDirectoryNames::~ScopedDirectoryNames() { g_directory_names = nullptr; }

const std::string* ScopedDirectoryNames::Find(const std::string& base) const {
  auto found = by_folded_name_.find(Folded(base));
  return found == by_folded_name_.end() ? nullptr : &found->second;
}

namespace {

// The existing file that `path` names in another case of its last
// component (the exact spelling is known to be missing), or nullopt.
std::optional<std::string> FindOtherCase(const std::string& path) {
  if (file_io::NamesIgnoreCase()) return std::nullopt;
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
  file_io::ForEachName(dir, [&](const std::string& name) {
    if (Folded(name) != folded) return false;
    found = dir + name;
    return true;
  });
  return found;
}

// FindFile, also telling whether its stat saw a regular file (false when
// the name was found in another case, which no stat looked at).
std::optional<std::string> FindFileOfKind(const std::string& path, bool* regular) {
  *regular = false;
  if (path.empty()) return std::nullopt;
  const file_io::Kind kind = file_io::KindOf(path);
  if (kind != file_io::Kind::kMissing) {
    *regular = kind == file_io::Kind::kRegular;
    return path;
  }
  return FindOtherCase(path);
}

}  // namespace

std::optional<std::string> FindFile(const std::string& path) {
  bool regular = false;
  return FindFileOfKind(path, &regular);
}

std::string ResolveFileName(const std::string& path) { return FindFile(path).value_or(path); }

namespace {

// A name found: its spelling on the disk, and whether the look-up's stat saw
// a regular file there.
struct FoundName {
  std::string path;
  bool regular = false;
};

// The names found, shared by the threads that tests run as nodes.
std::mutex g_found_names_mutex;
std::unordered_map<std::string, FoundName>& FoundNames() {
  static auto* found = new std::unordered_map<std::string, FoundName>;  // never destroyed
  return *found;
}

}  // namespace

std::string RunWideName(const std::string& path) {
  const bool absolute = !path.empty() && (IsSeparator(path[0]) || (path.size() > 1 && path[1] == ':'));
  return absolute ? path : file_io::CurrentDir() + kPathSeparator + path;
}

std::optional<std::string> FindFileOnce(const std::string& path) {
  const std::string key = RunWideName(path);
  {
    std::lock_guard<std::mutex> guard(g_found_names_mutex);
    const auto known = FoundNames().find(key);
    if (known != FoundNames().end()) return known->second.path;
  }
  bool regular = false;
  std::optional<std::string> found = FindFileOfKind(path, &regular);
  std::lock_guard<std::mutex> guard(g_found_names_mutex);
  if (found) FoundNames().emplace(key, FoundName{*found, regular});
  return found;
}

bool FoundRegular(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_found_names_mutex);
  const auto known = FoundNames().find(RunWideName(path));
  return known != FoundNames().end() && known->second.regular;
}

void ForgetFileName(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_found_names_mutex);
  FoundNames().erase(RunWideName(path));
}

bool FileExists(const std::string& path) {
  // A name whose spelling this run found is looked at in that spelling: one
  // call, where a name in another case would read the whole directory. When
  // it is gone there, any other case still counts.
  std::optional<std::string> spelled;
  {
    std::lock_guard<std::mutex> guard(g_found_names_mutex);
    const auto known = FoundNames().find(RunWideName(path));
    if (known != FoundNames().end()) spelled = known->second.path;
  }
  if (spelled && file_io::KindOf(*spelled) != file_io::Kind::kMissing) return true;
  return FindFile(path).has_value();
}

PendingReplacement::PendingReplacement(const std::string& path, std::string_view bytes)
    : target_(ResolveFileName(path)) {
  file_io::File file;
  const std::string fresh = CreateFreshBeside(target_, &file);
  // LORD may run under another account of the sysop's group: keep the old
  // file's owner, group and permissions, set on the file just made.
  file_io::CopyPermissions(target_, file);
  bool ok = file_io::WriteAll(file, bytes.data(), bytes.size()) && file_io::SyncFile(file);
  if (!file_io::CloseFile(file)) ok = false;
  if (!ok) {
    file_io::RemoveFile(fresh);
    WELK_RAISE(kErrDiskWrite, "replace " + target_ + ": cannot write its new file");
  }
  fresh_ = fresh;
}

PendingReplacement::~PendingReplacement() {
  if (!fresh_.empty()) file_io::RemoveFile(fresh_);
}

PendingReplacement::PendingReplacement(PendingReplacement&& other) noexcept
    : target_(std::move(other.target_)), fresh_(std::move(other.fresh_)) {
  other.fresh_.clear();
}

void PendingReplacement::Commit() {
  // The new file is whole on the disk before it takes the old one's place.
  const std::string fresh = std::move(fresh_);
  fresh_.clear();
  if (!file_io::MoveOver(fresh, target_)) {
    file_io::RemoveFile(fresh);
    WELK_RAISE(kErrDiskWrite, "replace " + target_);
  }
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
  PendingReplacement(path, bytes).Commit();
}

std::string ReplacementName(const std::string& target, int attempt) {
  const std::string base = target + ".~" + std::to_string(file_io::ProcessId());
  return attempt == 0 ? base : base + "-" + std::to_string(attempt);
}

bool IsReplacementName(std::string_view name) {
  const size_t mark = name.rfind(".~");
  if (mark == std::string_view::npos || mark == 0) return false;
  std::string_view suffix = name.substr(mark + 2);
  const size_t dash = suffix.find('-');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos) return digits(suffix);
  return digits(suffix.substr(0, dash)) && digits(suffix.substr(dash + 1));
}

int RemoveStrayReplacements(const std::string& dir, int64_t min_age_seconds) {
  std::vector<std::string> strays;
  file_io::ForEachName(dir, [&](const std::string& name) {
    if (IsReplacementName(name)) strays.push_back(dir + name);
    return false;
  });
  int removed = 0;
  for (const std::string& path : strays) {
    const std::optional<int64_t> age = file_io::AgeSeconds(path);
    if (age && *age >= min_age_seconds && file_io::RemoveFile(path)) ++removed;
  }
  return removed;
}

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

std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit) {
  if (path.empty()) return std::nullopt;
  // The open answers for the name as spelled: a look-up before it would
  // tell no more (and cost a round trip on a share). Only a name missing as
  // spelled is looked for in other cases.
  std::string read = path;
  std::string bytes;
  file_io::WholeRead result = file_io::ReadWhole(read, limit, &bytes);
  if (result == file_io::WholeRead::kMissing) {
    const std::optional<std::string> other = FindOtherCase(path);
    if (!other) return std::nullopt;
    read = *other;
    result = file_io::ReadWhole(read, limit, &bytes);
  }
  switch (result) {
    case file_io::WholeRead::kRead:
      return bytes;
    case file_io::WholeRead::kMissing:
      return std::nullopt;
    case file_io::WholeRead::kNotRegular:
      WELK_RAISE(kErrAccessDenied, "read " + read + ": not a regular file");
    case file_io::WholeRead::kTooLarge:
      WELK_RAISE(kErrAccessDenied, "read " + read + ": larger than " + std::to_string(limit) + " bytes");
    case file_io::WholeRead::kFailed:
      break;
  }
  WELK_RAISE(kErrAccessDenied, "read " + read);
}

std::optional<std::vector<std::string>> ReadTextLines(const std::string& path) {
  std::optional<std::string> bytes = ReadSmallFile(path);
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
  AppendTextFile(path, lines);
}

}  // namespace welk
