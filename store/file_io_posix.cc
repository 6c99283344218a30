// The file calls on POSIX: descriptors, pread/pwrite, rename; for the
// locks, the holder's process and its renewal thread.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <mutex>
#include <sstream>
#include <vector>

#include "store/file_io.h"

namespace welk::file_io {
namespace {

int Fd(File file) { return static_cast<int>(file.handle); }

int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Every file the programs create (data files, locks, logs, the new file of a
// replacement before it takes the old one's mode): the owner's and the
// group's, masked by the umask, never the world's, even under umask 0. The
// BBS's nodes share the files through their group.
constexpr mode_t kNewFileMode = 0660;

// A path as handed to the system: one under the current directory goes
// relative to it. On a share mounted without attribute caching (as the
// guide says to), every directory of an absolute path is looked up afresh
// at every call, a round trip each; from the current directory (LORD's,
// where the module's directory lies) they are not.
std::string SysName(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  const size_t n = std::strlen(cwd);
  if (n <= 1 || path.size() <= n + 1 || path[n] != '/' || path.compare(0, n, cwd) != 0) return path;
  // "<cwd>//welkmo/x" is "welkmo/x" too, never "/welkmo/x".
  const size_t from = path.find_first_not_of('/', n);
  return from == std::string::npos ? path : path.substr(from);
}

}  // namespace

bool NamesIgnoreCase() { return false; }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(SysName(path).c_str(), &st) == 0;
}

Kind KindOf(const std::string& path) {
  struct stat st;
  if (::stat(SysName(path).c_str(), &st) != 0) return Kind::kMissing;
  return S_ISREG(st.st_mode) ? Kind::kRegular : Kind::kOther;
}

bool NameTaken(const std::string& path) {
  struct stat st;
  return ::lstat(SysName(path).c_str(), &st) == 0;
}

bool ForEachName(const std::string& dir, const std::function<bool(const std::string&)>& visit) {
  DIR* d = ::opendir(dir.empty() ? "." : SysName(dir).c_str());
  if (d == nullptr) return false;
  while (const dirent* entry = ::readdir(d)) {
    if (visit(entry->d_name)) break;
  }
  ::closedir(d);
  return true;
}

bool RemoveFile(const std::string& path) { return ::unlink(SysName(path).c_str()) == 0; }

std::string CurrentDir() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer);
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

namespace {

// This process's number once asked (a lock's take asks it), forgotten in a
// forked child, which has its own.
std::atomic<long> g_process_id{0};
void ForgetProcessId() { g_process_id.store(0, std::memory_order_relaxed); }

}  // namespace

long ProcessId() {
  static const bool forgotten_at_fork = ::pthread_atfork(nullptr, nullptr, ForgetProcessId) == 0;
  if (!forgotten_at_fork) return static_cast<long>(::getpid());
  long pid = g_process_id.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = static_cast<long>(::getpid());
    g_process_id.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

std::optional<int64_t> AgeSeconds(const std::string& path) {
  struct stat st;
  if (::lstat(SysName(path).c_str(), &st) != 0) return std::nullopt;
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(st.st_mtim.tv_sec);
}

bool OpenFile(const std::string& path, Access access, File* file, int* error, bool seen_regular) {
  int flags = O_RDONLY;
  if (access == Access::kReadWrite) flags = O_RDWR;
  if (access == Access::kCreateNew) flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  if (access == Access::kAppend) flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
  // Never blocks on a FIFO or a device planted at a data file's, a log's or
  // a mail file's name; only a regular file is used.
  const int fd = ::open(SysName(path).c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kNewFileMode);
  if (fd < 0) {
    *error = errno == ENOENT || errno == ENOTDIR ? 2 : 5;
    return false;
  }
  // A file made by this open (O_EXCL, never through a link) is a regular
  // one, and so is one the caller's look-up has just seen as one.
  const bool known = access == Access::kCreateNew || (seen_regular && access != Access::kAppend);
  struct stat st;
  if (!known && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    *error = 5;
    return false;
  }
  file->handle = fd;
  return true;
}

ReadOpen OpenRegularForRead(const std::string& path, File* file) {
  const int fd = ::open(SysName(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return ReadOpen::kMissing;
    return errno == ENXIO || errno == EISDIR ? ReadOpen::kNotRegular : ReadOpen::kFailed;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadOpen::kNotRegular;
  }
  file->handle = fd;
  return ReadOpen::kOpened;
}

WholeRead ReadWhole(const std::string& path, size_t limit, std::string* bytes) {
  // O_NONBLOCK: a FIFO without a writer opens at once (and a tty stays no
  // controlling one); the read below then refuses it.
  const int fd = ::open(SysName(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return WholeRead::kMissing;
    return errno == ENXIO || errno == EISDIR ? WholeRead::kNotRegular : WholeRead::kFailed;
  }
  // One byte more than the limit tells a file that is too large.
  bytes->assign(limit + 1, '\0');
  const long got = ReadAt(File{fd}, reinterpret_cast<uint8_t*>(bytes->data()), bytes->size(), 0);
  const int read_error = errno;
  WholeRead result = WholeRead::kRead;
  if (got < 0) {
    // A FIFO or a tty cannot be read at a position; a directory not at all.
    result = read_error == ESPIPE || read_error == EISDIR || read_error == EINVAL ? WholeRead::kNotRegular
                                                                                  : WholeRead::kFailed;
  } else if (got == 0 || static_cast<size_t>(got) > limit) {
    // Nothing, or more than a small file holds, is also what a device gives
    // (/dev/null, /dev/zero): only here is the file's kind asked, so the
    // common read costs no call for it.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      result = WholeRead::kFailed;
    } else if (!S_ISREG(st.st_mode)) {
      result = WholeRead::kNotRegular;
    } else if (got > 0) {
      result = WholeRead::kTooLarge;
    }
  }
  ::close(fd);
  bytes->resize(result == WholeRead::kRead ? static_cast<size_t>(got) : 0);
  return result;
}

long ReadAt(File file, uint8_t* out, size_t size, int64_t at) {
  if (size == 0) return 0;
  while (true) {
    const ssize_t n = ::pread(Fd(file), out, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

bool WriteAt(File file, const uint8_t* bytes, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(Fd(file), bytes + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(File file, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(Fd(file), bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void CopyPermissions(const std::string& like, File file) {
  struct stat old_status;
  if (::stat(SysName(like).c_str(), &old_status) != 0 || !S_ISREG(old_status.st_mode)) return;
  // Only root may give a file away; any member of the group may keep it.
  // Failures are no error: the file is then this account's, as when new.
  if (::fchown(Fd(file), old_status.st_uid, old_status.st_gid) != 0) {
    (void)!::fchown(Fd(file), static_cast<uid_t>(-1), old_status.st_gid);
  }
  // After the owner: a change of owner clears the set-id bits.
  ::fchmod(Fd(file), old_status.st_mode & 07777);
}

bool SyncFile(File file) { return ::fsync(Fd(file)) == 0; }

bool CloseFile(File file) { return ::close(Fd(file)) == 0; }

bool MoveOver(const std::string& fresh, const std::string& target) {
  return ::rename(SysName(fresh).c_str(), SysName(target).c_str()) == 0;
}

namespace {

// An exclusive create, then the content written into it (on a local disk,
// and where a share has no links). A waiter may see the lock empty until
// the write is done.
Create CreateThenWrite(const std::string& path, const std::string& content, int* error) {
  const int fd = ::open(SysName(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    // Over sshfs two outcomes of a lost race come as other errors: SFTP has
    // no status for a name that exists (EPERM, the name then taken), and a
    // file made but removed by another node before sshfs could look at it
    // (ENOENT in a directory that is there). Either way the name was or is
    // another's: look again.
    const size_t slash = path.rfind('/');
    if (errno == EEXIST || (errno == EPERM && NameTaken(path)) ||
        (errno == ENOENT && PathExists(slash == std::string::npos ? "." : path.substr(0, slash + 1)))) {
      return Create::kExists;
    }
    *error = errno == ENOENT || errno == ENOTDIR ? 2 : errno == ENOSPC || errno == EDQUOT ? 101 : 5;
    return Create::kFailed;
  }
  const bool written = WriteAll(File{fd}, content.data(), content.size());
  if (!written) (void)!::ftruncate(fd, 0);  // a part would name no holder
  ::close(fd);
  return written ? Create::kCreated : Create::kCreatedEmpty;
}

// Whether the directory `dir` is on a disk of this machine, by its file
// system's kind; asked once a directory a run. A kind not named here (a
// network share, FUSE, one unknown) counts as a share.
bool OnLocalDisk(const std::string& dir) {
  static std::mutex mutex;
  static auto* known = new std::map<std::string, bool>;  // never destroyed: a thread may still take a lock
  const std::lock_guard<std::mutex> guard(mutex);
  const auto found = known->find(dir);
  if (found != known->end()) return found->second;
  struct statfs st;
  // A failed look is not kept: the directory may not be there yet.
  if (::statfs(SysName(dir).c_str(), &st) != 0) return false;
  bool local = false;
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // F2FS
    case 0x2FC12FC1:  // ZFS
    case 0x794C7630:  // overlayfs (containers)
      local = true;
      break;
    default:
      break;
  }
  (*known)[dir] = local;
  return local;
}

#ifdef O_TMPFILE
// The directories whose file system refused an unnamed file this run.
std::mutex g_unnamed_mutex;
std::set<std::string>& UnnamedRefusedDirs() {
  static auto* dirs = new std::set<std::string>;  // never destroyed: a thread may still take a lock
  return *dirs;
}

bool UnnamedRefused(const std::string& dir) {
  const std::lock_guard<std::mutex> guard(g_unnamed_mutex);
  return UnnamedRefusedDirs().count(dir) != 0;
}

void RememberUnnamedRefused(const std::string& dir) {
  const std::lock_guard<std::mutex> guard(g_unnamed_mutex);
  UnnamedRefusedDirs().insert(dir);
}
#endif

}  // namespace

Create CreateExclusive(const std::string& path, const std::string& content, int* error) {
  const size_t cut = path.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  // On a disk of this machine the content follows the create within
  // microseconds, and a waiter that finds a lock empty waits ~450 ms before
  // it may break it, so the lock's name may appear before its content: one
  // create, as the DOS programs make it, with no file of the content's own
  // (which costs a second inode and a link a take). A holder stalled
  // between the two (stopped, swapped out) counts the stall in its hold's
  // age (lock_file.cc), so it looks before it writes whether its lock was
  // broken meanwhile.
  if (OnLocalDisk(dir)) return CreateThenWrite(path, content, error);
  // On a share a write may take most of a second: there the content is
  // written into a file of this process's own first and that file then
  // linked to the lock's name, which fails when the name exists, so the
  // lock is never seen empty, however long a write takes (an empty lock
  // may be broken after ~450 ms). Where the file system has no links, the
  // lock is created and then written.
#ifdef O_TMPFILE
  // Where the file system makes unnamed files, the content's file never
  // has a name of its own: fewer calls, and nothing to remove. Where it
  // makes none (FUSE, NFS, SMB), it is asked once a directory a run: every
  // refusal is a round trip.
  const int unnamed =
      UnnamedRefused(dir) ? -1 : ::open(SysName(dir).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (unnamed < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) RememberUnnamedRefused(dir);
  if (unnamed >= 0) {
    const bool whole = WriteAll(File{unnamed}, content.data(), content.size());
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
    const int linked = whole ? ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, SysName(path).c_str(), AT_SYMLINK_FOLLOW) : -1;
    const int link_error = errno;
    ::close(unnamed);
    if (linked == 0) return Create::kCreated;
    if (whole && link_error == EEXIST) return Create::kExists;
  }
#endif
  const std::string own = path + ".~" + std::to_string(::getpid());
  const int fd = ::open(SysName(own).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return CreateThenWrite(path, content, error);
  const bool written = WriteAll(File{fd}, content.data(), content.size());
  ::close(fd);
  if (!written) {
    ::unlink(SysName(own).c_str());
    return CreateThenWrite(path, content, error);
  }
  const int linked = ::link(SysName(own).c_str(), SysName(path).c_str());
  const int link_error = errno;
  ::unlink(SysName(own).c_str());
  if (linked == 0) return Create::kCreated;
  if (link_error == EEXIST) return Create::kExists;
  if (link_error == ENOENT || link_error == ENOTDIR) {
    *error = 2;
    return Create::kFailed;
  }
  return CreateThenWrite(path, content, error);
}

std::optional<LockSight> LookAtLock(const std::string& path) {
  struct stat st;
  LockSight sight;
  // One call for the common answer, no lock there. A link in the lock's
  // place (also one to nothing) is a lock too: it is known by its own entry.
  const int fd = ::open(SysName(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[256];
    const long got = ReadAt(File{fd}, reinterpret_cast<uint8_t*>(buffer), sizeof buffer, 0);
    if (got > 0) sight.content.assign(buffer, static_cast<size_t>(got));
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) return std::nullopt;
  } else if (errno == ENOENT || errno == ENOTDIR || ::lstat(SysName(path).c_str(), &st) != 0) {
    return std::nullopt;
  }
  sight.stamp = FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                          Nanos(st.st_mtim), Nanos(st.st_ctim)};
  return sight;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

namespace {

// Field n (3 and on) of /proc/<pid>/stat, after the command name in
// parentheses; "" when unknown.
std::string ProcessField(long pid, int n) {
  // Read with the plain calls: the process may end during the read.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY);
  if (fd < 0) return std::string();
  char buffer[1024];
  const long got = ReadAt(File{fd}, reinterpret_cast<uint8_t*>(buffer), sizeof buffer, 0);
  ::close(fd);
  const std::string stat(buffer, static_cast<size_t>(std::max(got, 0L)));
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::string();
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  for (int at = 3; at <= n && fields >> field; ++at) {
    if (at == n) return field;
  }
  return std::string();
}

}  // namespace

std::string ProcessStart(long pid) { return ProcessField(pid, 22); }

bool ProcessRuns(long pid, const std::string& start) {
  if (pid <= 0 || pid > INT_MAX) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  // A holder that ended but was not yet reaped by its parent holds nothing.
  const std::string state = ProcessField(pid, 3);
  if (state == "Z" || state == "X") return false;
  if (start.empty()) return true;
  const std::string now = ProcessStart(pid);
  return now.empty() || now == start;
}

namespace {

// The held locks this process renews, and the one thread that renews them
// all, started with the first. A lock is first renewed one period after it
// was taken, so one released sooner costs the thread nothing; while no lock
// is held the thread sleeps until one is taken. The thread writes only
// while it holds the mutex and only locks still listed, so once a holder
// has taken its lock off the list no write can reach a later holder's
// lock. A forked child has no such thread and holds none of its parent's
// locks.
struct Renewed {
  std::string path;
  std::string content;
  long beat = 0;
  int64_t due = 0;  // monotonic nanoseconds of the next renewal
};

struct Renewals {
  Renewals() { InitTaken(); }
  // Also in a forked child: the parent's thread may have been waiting on
  // it, a wait the child's copy would never see end.
  void InitTaken() { ::pthread_cond_init(&taken, nullptr); }
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t taken;  // a lock was taken while the thread slept without end
  std::map<uint64_t, Renewed> held;
  uint64_t next = 1;
  int period_millis = 100;
  bool thread_runs = false;
  bool thread_idle = false;
  bool fork_handled = false;
};

Renewals& TheRenewals() {
  static auto* renewals = new Renewals;  // never destroyed: the thread runs to the end
  return *renewals;
}

int64_t MonotonicNanos() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanos(now);
}

void BeforeFork() { ::pthread_mutex_lock(&TheRenewals().mutex); }
void AfterForkInParent() { ::pthread_mutex_unlock(&TheRenewals().mutex); }
void AfterForkInChild() {
  Renewals& renewals = TheRenewals();
  renewals.thread_runs = false;
  renewals.thread_idle = false;
  renewals.held.clear();
  renewals.InitTaken();
  ::pthread_mutex_unlock(&renewals.mutex);
}

// Writes the lock's content again with the next beat; the mutex is held.
void Renew(Renewed& lock) {
  // Opened without O_CREAT: a lock another node broke is not made again.
  const int fd = ::open(SysName(lock.path).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (Owner(File{fd}, lock.content) == LockOwner::kThis) {
    const std::string content = lock.content + " beat=" + std::to_string(++lock.beat) + "\r\n";
    if (lock.content.empty() || ::pwrite(fd, content.data(), content.size(), 0) < 0) {
      ::futimens(fd, nullptr);
    }
  }
  ::close(fd);
}

void* RenewAll(void*) {
  Renewals& renewals = TheRenewals();
  ::pthread_mutex_lock(&renewals.mutex);
  while (true) {
    if (renewals.held.empty()) {
      renewals.thread_idle = true;
      ::pthread_cond_wait(&renewals.taken, &renewals.mutex);
      renewals.thread_idle = false;
      continue;
    }
    int64_t earliest = INT64_MAX;
    for (const auto& [id, lock] : renewals.held) earliest = std::min(earliest, lock.due);
    const int64_t now = MonotonicNanos();
    if (now < earliest) {
      // Asleep with the mutex free; a lock taken meanwhile is due later.
      const timespec until{static_cast<time_t>(earliest / 1000000000), static_cast<long>(earliest % 1000000000)};
      ::pthread_mutex_unlock(&renewals.mutex);
      ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
      ::pthread_mutex_lock(&renewals.mutex);
      continue;
    }
    std::vector<Renewed*> due;
    for (auto& [id, lock] : renewals.held) {
      if (lock.due <= now) due.push_back(&lock);
    }
    for (Renewed* lock : due) Renew(*lock);
    // Counted from the pass's end, for every lock, so the thread always
    // waits a period (the mutex free) before it writes again, however slow
    // its writes are. Were only the renewed ones moved on, a lock that fell
    // due during a slow pass would start the next pass at once, and with
    // writes slower than the period the thread would never let the mutex go
    // to a holder releasing its lock (seen on a slow share: the visit hung).
    const int64_t next = MonotonicNanos() + int64_t{renewals.period_millis} * 1000000;
    for (auto& [id, lock] : renewals.held) lock.due = std::max(lock.due, next);
  }
  return nullptr;
}

// Starts the thread; the mutex is held.
void StartRenewalThread(Renewals& renewals) {
  if (!renewals.fork_handled) {
    renewals.fork_handled = ::pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
    if (!renewals.fork_handled) return;
  }
  pthread_attr_t small;
  ::pthread_attr_init(&small);
  ::pthread_attr_setstacksize(&small, 256 * 1024);
  ::pthread_attr_setdetachstate(&small, PTHREAD_CREATE_DETACHED);
  // The thread takes no signal: the kit's stop signals reach the program's
  // own thread, as without it.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  renewals.thread_runs = ::pthread_create(&thread, &small, RenewAll, nullptr) == 0;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::pthread_attr_destroy(&small);
}

}  // namespace

LockRenewal::LockRenewal(const std::string& path, const std::string& content, int period_millis) {
  Renewals& renewals = TheRenewals();
  ::pthread_mutex_lock(&renewals.mutex);
  renewals.period_millis = period_millis;
  if (!renewals.thread_runs) StartRenewalThread(renewals);
  id_ = renewals.next++;
  renewals.held[id_] = Renewed{path, content, 0, MonotonicNanos() + int64_t{period_millis} * 1000000};
  // A thread asleep until an earlier renewal wakes in time for this one too;
  // one asleep without end is woken, once the mutex is free, so it does not
  // wake only to wait for it.
  const bool wake = renewals.thread_idle;
  renewals.thread_idle = false;
  ::pthread_mutex_unlock(&renewals.mutex);
  if (wake) ::pthread_cond_signal(&renewals.taken);
}

LockRenewal::~LockRenewal() {
  Renewals& renewals = TheRenewals();
  ::pthread_mutex_lock(&renewals.mutex);
  renewals.held.erase(id_);
  ::pthread_mutex_unlock(&renewals.mutex);
}

}  // namespace welk::file_io
