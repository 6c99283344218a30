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
// each whole. The new file is made under a name nothing has yet and never
// through a link (another account may plant one at a name it can guess),
// and gets the old file's owner, group and permissions on its own
// descriptor. A kill between the two steps leaves the new file beside the
// old one as a stray; RemoveStrayReplacements clears them.
//
// Files of other programs (LORD's node, info and marriage files, the BBS's
// drop file, 3rdparty.dat) are read only when they are regular files of a
// bounded size: a FIFO, a device or a directory in their place, or a link to
// one, is refused at once instead of blocking or filling the memory.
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
#ifndef WELKMORE_STORE_FILES_H_
#define WELKMORE_STORE_FILES_H_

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

// FindFile for a caller that opens the file right after (a record access, a
// lock's data file): the spelling found is remembered for the rest of the
// run, so later accesses of the name make no look-up (each one a round trip
// on a network share); a data file's spelling does not change while nodes
// play. The open that follows tells whether the file is still there: a
// caller whose open finds the name missing calls ForgetFileName and looks
// again. Names not found are not remembered.
std::optional<std::string> FindFileOnce(const std::string& path);
void ForgetFileName(const std::string& path);

// The run's look-up of `path` (FindFileOnce) saw a regular file at the
// spelling it remembers: an open of it may take that for the answer
// (file_io::OpenFile's `seen_regular`) instead of asking the disk again.
bool FoundRegular(const std::string& path);

// `path` as one name for the whole run: a relative one with the current
// directory in front (no file system look-up), for what a run remembers.
std::string RunWideName(const std::string& path);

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
// old file's owner (where the process may set it), group and permissions.
// The new file is named `path` + ".~" + the process id, or, when anything
// has that name, + "-" + a number that makes it new. Raises an internal
// error naming the file, leaving the old file as it was, when the new one
// cannot be created (2 or 5), written whole or renamed (101).
void ReplaceFile(const std::string& path, std::string_view bytes);

// A replacement in two steps, for a caller that must have the new bytes safe
// on the disk before it commits to them (a move that writes another file in
// between): the constructor writes and flushes the new file beside `path`
// (as ReplaceFile, raising the same errors), Commit renames it over the old
// file (101 when it cannot). Until Commit the old file is untouched; a
// replacement destroyed uncommitted removes its new file.
class PendingReplacement {
 public:
  PendingReplacement(const std::string& path, std::string_view bytes);
  ~PendingReplacement();
  PendingReplacement(PendingReplacement&& other) noexcept;
  PendingReplacement& operator=(PendingReplacement&&) = delete;
  PendingReplacement(const PendingReplacement&) = delete;
  PendingReplacement& operator=(const PendingReplacement&) = delete;

  void Commit();
  // The file it replaces, as resolved (any case).
  const std::string& target() const { return target_; }
  // The new file, "" once committed.
  const std::string& fresh() const { return fresh_; }

 private:
  std::string target_;
  std::string fresh_;  // "" once committed or moved from
};

// The names a replacement of `target` tries for its new file, in order,
// attempt 0 to kReplacementNameTries - 1: `target` + ".~" + the process id,
// then + "-" + the attempt. When all are taken the replacement fails.
inline constexpr int kReplacementNameTries = 100;
std::string ReplacementName(const std::string& target, int attempt);

// A name ReplaceFile gives its new files: "<name>.~<digits>" or
// "<name>.~<digits>-<digits>".
bool IsReplacementName(std::string_view name);

// Removes from `dir` the new files of replacements that were killed before
// their rename, those last modified at least `min_age_seconds` ago by the
// file system's clock (0: all of them). A live replacement takes
// milliseconds, so an hour leaves alone every one that may still be renamed,
// on this machine or another. Returns how many were removed.
int RemoveStrayReplacements(const std::string& dir, int64_t min_age_seconds);

// The age after which a stray is surely a killed replacement's.
inline constexpr int64_t kStrayReplacementAge = 3600;

// A file of that name (any case) is present. A name without a directory is
// looked up in the current directory. A name FindFileOnce found is looked at
// in that spelling first, so it costs one call.
bool FileExists(const std::string& path);

// Erases the file (any case) when it is present; nothing happens otherwise.
void DeleteIfExists(const std::string& path);

// The current directory, ending with the separator.
std::string CurrentDirectory();

// The directory of the running program file, ending with the separator.
std::string ProgramDirectory();

// The text-file helpers below resolve their path like FileExists.

// The most a small text file (a node, info, drop or marriage file, the
// module list) may hold; LORD's and the BBSes' are a few hundred bytes.
inline constexpr size_t kSmallFileLimit = 64 * 1024;

// The bytes of a regular file of at most `limit` bytes; nullopt when there
// is no such file. Raises an internal error (5) naming the file when it
// cannot be read, is no regular file (a FIFO, a device, a directory) or is
// larger than `limit`; it never waits for a writer. The name is opened as
// spelled and looked up in other cases only when that finds nothing: an
// open, a read and a close for a file that is there.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit = kSmallFileLimit);

// The lines of a text file (CR LF or LF ends), without their ends, read
// through ReadSmallFile (same refusals); nullopt when there is no such file.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& path);

// The first line of a text file, cut to `max_length` characters; nullopt
// when there is no such file. An empty file gives "".
std::optional<std::string> ReadFirstLine(const std::string& path, size_t max_length = 255);

// Creates or replaces a text file with `lines`, each followed by CR LF,
// through ReplaceFile. Raises an internal error when it cannot be written.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// Adds `lines`, each followed by CR LF, at the end of a text file, creating
// it when it is missing. Raises an internal error when it cannot be written.
void AppendTextLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace welk

#endif  // WELKMORE_STORE_FILES_H_
