// Paths and file names.
//
// LORD and the DOS tools spell the same file in upper case in one place and in
// lower case in another; on a case-sensitive file system every spelling must
// reach the same file. ResolveFileName looks the last component up in its
// directory without regard to case: an existing file of any case is the
// file; a name that matches nothing is used as spelled (a new file gets that
// name). Directories here end with the host's separator.
//
// A file the programs rewrite whole is replaced, never emptied and refilled:
// ReplaceFile writes a new file beside it, flushes it and renames it over
// the old one, so an end at any moment leaves the old file or the new one,
// each whole.
//
// Looking a name up without regard to case reads the whole directory, and
// LORD's directory holds a mail file per player. A batch of accesses to one
// directory (a day's thug mails) may share one reading of its names through
// ScopedDirectoryNames. That snapshot lives only as long as the batch: nodes
// on other machines see the directory through NFS or SMB clients that cache
// its attributes for up to a minute, so no cache may outlive one operation.
// Within it, the exact spelling is still tested on the disk first and a name
// the snapshot offers is tested again before it is used, so a file another
// node made or deleted meanwhile in the spelling this program uses is never
// missed; only a file made during the batch in another case is not seen.
#ifndef WELKMORE_COMMON_FILES_H_
#define WELKMORE_COMMON_FILES_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace welk {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// `dir` with a separator added when it does not end in one (an empty
// directory stays empty: a name alone means the current directory).
std::string WithSeparator(const std::string& dir);

// `dir` + `name`, with a separator between them when `dir` lacks one.
std::string JoinPath(const std::string& dir, const std::string& name);

// The existing file that `path` names without regard to the case of its last
// component, or nullopt when there is none.
std::optional<std::string> FindFile(const std::string& path);

// The existing file that `path` names without regard to the case of its last
// component, or `path` as spelled when there is none.
std::string ResolveFileName(const std::string& path);

// One reading of a directory's names, used by ResolveFileName for paths in
// that directory while the object lives. `dir` is the directory part exactly
// as the paths spell it ("" for names without a directory). One at a time.
class ScopedDirectoryNames {
 public:
  explicit ScopedDirectoryNames(const std::string& dir);
  ~ScopedDirectoryNames();
  ScopedDirectoryNames(const ScopedDirectoryNames&) = delete;
  ScopedDirectoryNames& operator=(const ScopedDirectoryNames&) = delete;

  // The entry whose name equals `base` without regard to case, or nullptr.
  const std::string* Find(const std::string& base) const;
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::unordered_map<std::string, std::string> by_folded_name_;
};

// Creates or replaces the file `path` (any case) with `bytes`: a new file
// beside it is written, flushed to the disk and renamed over it, keeping the
// old file's permissions. The new file is named `path` + ".~" + the process
// id. Raises an internal error, leaving the old file as it was, when the new
// one cannot be created (2 or 5), written whole or renamed (101).
void ReplaceFile(const std::string& path, std::string_view bytes);

// ReplaceFile in two steps, for a change of several files whose order
// matters: the constructor writes the new file beside `path` and flushes it
// (raising as ReplaceFile does, the old file untouched), Commit renames it
// over the old one (raises 101 when it cannot). Until Commit the old file is
// what everyone reads; an object dropped uncommitted removes its new file.
class PreparedReplacement {
 public:
  PreparedReplacement(const std::string& path, std::string_view bytes);
  ~PreparedReplacement();
  PreparedReplacement(const PreparedReplacement&) = delete;
  PreparedReplacement& operator=(const PreparedReplacement&) = delete;

  void Commit();

 private:
  std::string target_;
  std::string fresh_;
  bool pending_ = true;
};

// A file of that name (any case) is present. A name without a directory is
// looked up in the current directory.
bool FileExists(const std::string& path);

// Erases the file (any case) when it is present; nothing happens otherwise.
void DeleteIfExists(const std::string& path);

// The current directory, ending with the separator.
std::string CurrentDirectory();

// The directory of the running program file, ending with the separator.
std::string ProgramDirectory();

// The text-file helpers below resolve their path like FileExists.

// The lines of a text file (CR LF or LF ends), without their ends; nullopt
// when the file cannot be opened.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& path);

// The first line of a text file, cut to `max_length` characters; nullopt
// when the file cannot be opened. An empty file gives "".
std::optional<std::string> ReadFirstLine(const std::string& path, size_t max_length = 255);

// Creates or replaces a text file with `lines`, each followed by CR LF,
// through ReplaceFile. Raises an internal error when it cannot be written.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// Adds `lines`, each followed by CR LF, at the end of a text file, creating
// it when it is missing. Raises an internal error when it cannot be written.
void AppendTextLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace welk

#endif  // WELKMORE_COMMON_FILES_H_
