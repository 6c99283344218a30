// The few file calls the path, lock and record code makes, one source file
// per system under them (file_io_posix.cc, file_io_windows.cc), so the code
// above knows no platform.
//
// Guarantees every implementation gives:
//  - Opens share the file with other processes (other nodes read, write and
//    replace the same files); no file stays open beyond one access, or one
//    move under the file's lock.
//  - An exclusive create never lets two processes both create one name.
//  - MoveOver puts a new file in the place of another in one step: a
//    reader sees the old file whole or the new one whole.
//  - A new file (kCreateNew) is made only where no name exists yet and never
//    through a link, so a link planted at a temporary file's name cannot
//    send the program's bytes or permissions to another file.
#ifndef WELKMORE_STORE_FILE_IO_H_
#define WELKMORE_STORE_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace welk::file_io {

// The file system already matches names without regard to case, so a name
// needs no look-up in its directory.
bool NamesIgnoreCase();

// Something (a file or a directory) has that name.
bool PathExists(const std::string& path);

// What a path names, links followed: nothing, a regular file, or
// something else (a directory, a FIFO, a device). One stat: a look-up that
// also tells an open after it that it needs to ask no more.
enum class Kind { kMissing, kRegular, kOther };
Kind KindOf(const std::string& path);

// An entry has that name, a link's own name too (also one that names
// nothing).
bool NameTaken(const std::string& path);

// Calls `visit` with each name in directory `dir` ("" is the current one)
// until it returns true; false when the directory cannot be read.
bool ForEachName(const std::string& dir, const std::function<bool(const std::string&)>& visit);

// Erases the file; false when it was not there or could not be erased.
bool RemoveFile(const std::string& path);

// The current directory without a separator at the end; "" when unknown.
std::string CurrentDir();

// The running program file's full path; "" when unknown.
std::string ProgramPath();

// This process's number, for names of its own temporary files.
long ProcessId();

// Seconds since the entry `path` (a link itself, not what it names) was last
// modified, by the file system's clock; nullopt when there is no entry.
std::optional<int64_t> AgeSeconds(const std::string& path);

// ---- Open files ----

struct File {
  intptr_t handle = -1;
};

enum class Access {
  kRead,       // an existing file, reading
  kReadWrite,  // an existing file, reading and writing in place
  kCreateNew,  // writing, a new file; refused when anything has the name
  kAppend,     // writing at the end of a regular file (not through a link), created when missing
};

// Opens `path` for `access`, a regular file only and never waiting (a FIFO
// or a device in its place is refused). On failure returns false with
// *error the classic error number: 2 when the file or a directory on its
// path is missing, 5 otherwise (also when it is no regular file, for
// kCreateNew when the name exists, for kAppend when it is a link).
//
// `seen_regular`: the caller's look-up of `path` this run (KindOf) saw a
// regular file, so a kRead or kReadWrite open takes that for the answer and
// asks nothing more (on a network share every question is a round trip).
// What another account puts in the file's place after that look-up still
// never makes a call wait: a FIFO or a directory fails at the first read
// or write, a device reads and writes as it does.
bool OpenFile(const std::string& path, Access access, File* file, int* error, bool seen_regular = false);

enum class ReadOpen { kOpened, kMissing, kNotRegular, kFailed };

// Opens an existing regular file for reading. Never waits: a FIFO or a
// device in the file's place (also behind a link) is closed again at once
// and answered kNotRegular, as is a directory.
ReadOpen OpenRegularForRead(const std::string& path, File* file);

// Reads up to `size` bytes at offset `at`; fewer only at the end of the
// file. -1 on a read error (also for a FIFO or a directory). A short read
// is taken for the end: a regular file gives fewer bytes than asked only
// there, so no second read asks for the end (a round trip on a share). A
// caller that must tell a whole record or a file's end asks for one byte
// more than it needs.
long ReadAt(File file, uint8_t* out, size_t size, int64_t at);

enum class WholeRead { kRead, kMissing, kNotRegular, kTooLarge, kFailed };

// The whole of the regular file `path` into *bytes when it holds at most
// `limit` bytes (other programs' small files), in as few calls as the
// system allows: an open and one read of `limit` + 1 bytes where the read
// itself refuses what is no regular file. Never waits: a FIFO or a device
// in the file's place (also behind a link) is answered kNotRegular, as is a
// directory; a file larger than `limit` kTooLarge, a missing one kMissing.
// (A device that gives a few bytes and then an end, as no regular file's
// place holds one, may be read as a file; it neither waits nor runs on.)
WholeRead ReadWhole(const std::string& path, size_t limit, std::string* bytes);

// Writes all of `size` bytes at offset `at`; false on an error.
bool WriteAt(File file, const uint8_t* bytes, size_t size, int64_t at);

// Writes all of `size` bytes where the file stands (its end, for kAppend).
bool WriteAll(File file, const char* bytes, size_t size);

// Gives the open file the owner (where this process may set it), the group
// and the permissions of the file `like` where the system has them (LORD's
// nodes may run under several accounts of one group); nothing when `like`
// is missing.
void CopyPermissions(const std::string& like, File file);

// Forces the written bytes to the disk; false on an error.
bool SyncFile(File file);

// Closes the file; false when the close reports a lost write.
bool CloseFile(File file);

// Puts the file `fresh` in the place of `target` in one step, replacing it;
// false when it could not.
bool MoveOver(const std::string& fresh, const std::string& target);

// ---- Lock files ----

// kCreatedEmpty: created, but its content could not be written (a full
// disk); as a lock it is held all the same.
enum class Create { kCreated, kCreatedEmpty, kExists, kFailed };

// Creates a file that must not exist yet, holding `content`. On kFailed
// *error is the classic error number: 2 when a directory on the path is
// missing, 101 when the disk is full, 5 otherwise.
Create CreateExclusive(const std::string& path, const std::string& content, int* error);

// Tells one file from the next one created under the same name.
struct FileStamp {
  uint64_t volume = 0;
  uint64_t id = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

// A lock file as a waiter sees it: its stamp and the start of its content
// ("" when it is empty or cannot be read, as a directory of that name).
struct LockSight {
  FileStamp stamp;
  std::string content;
  bool operator==(const LockSight&) const = default;
};

// The lock file at `path`, or nullopt when there is none. The content is
// read through an open of the file, which makes a network client ask the
// server afresh rather than answer from its cache.
std::optional<LockSight> LookAtLock(const std::string& path);

// This machine's name ("" when unknown).
std::string HostName();

// When the process `pid` started, in the system's own units; "" when
// unknown. Tells a live holder from a later process given the same number.
std::string ProcessStart(long pid);

// The process `pid` runs and, when `start` is not empty, started at `start`.
bool ProcessRuns(long pid, const std::string& start);

// Whose lock an open lock file is, by its content: this hold's (it begins
// with `content`; for a hold whose content could not be written, `content`
// is "" and the lock is empty), or another holder's (ours was broken and
// taken meanwhile).
enum class LockOwner { kThis, kOther };
LockOwner Owner(File lock, const std::string& content);

// Renews a held lock while the holder may be stuck in a long flush or
// write: every `period_millis` a thread of this process (one for all its
// locks) writes the lock's content again as `content` + " beat=" + a count,
// so its stamp and content change for every waiter, here or on another
// machine (a hold whose content could not be written, `content` "", only
// gives the lock a new time stamp). The lock file is never created by it,
// and another holder's lock is never written. Ends with the object: no
// write comes after that. Without a thread (none could be started) nothing
// is renewed. A forked child renews none of its parent's locks.
class LockRenewal {
 public:
  LockRenewal(const std::string& path, const std::string& content, int period_millis);
  ~LockRenewal();
  LockRenewal(const LockRenewal&) = delete;
  LockRenewal& operator=(const LockRenewal&) = delete;

 private:
  uint64_t id_ = 0;
};

}  // namespace welk::file_io

#endif  // WELKMORE_STORE_FILE_IO_H_
