// The file calls on POSIX: descriptors, pread/pwrite, rename; for the
// locks, the holder's process and its renewal thread.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/file_io.h"

namespace welk::file_io {
namespace {

int Fd(File file) { return static_cast<int>(file.handle); }

// The cast to 64 bits comes before the multiplication, so a narrower time_t cannot overflow: 2 s
// and 5 ns give 2000000005.
int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

bool NamesIgnoreCase() { return false; }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Calls `visit` with each name in readdir's order, "." and ".." among them, until it returns true.
// The result only says whether the directory could be opened, not whether `visit` stopped the
// walk.
bool ForEachName(const std::string& dir, const std::function<bool(const std::string&)>& visit) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (const dirent* entry = ::readdir(d)) {
    if (visit(entry->d_name)) break;
  }
  ::closedir(d);
  return true;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string CurrentDir() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer);
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

long ProcessId() { return static_cast<long>(::getpid()); }

// On failure `*error` is 2 when the file or a directory on its path is missing and 5 for every
// other reason; on success it is left alone. The mode 0666 is narrowed by the process's umask.
bool OpenFile(const std::string& path, Access access, File* file, int* error) {
  int flags = O_RDONLY;
  if (access == Access::kReadWrite) flags = O_RDWR;
  if (access == Access::kCreate) flags = O_WRONLY | O_CREAT | O_TRUNC;
  if (access == Access::kAppend) flags = O_WRONLY | O_CREAT | O_APPEND;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    *error = errno == ENOENT || errno == ENOTDIR ? 2 : 5;
    return false;
  }
  file->handle = fd;
  return true;
}

// Loops over short reads, so a count below `size` means the end of the file was reached. An error
// gives -1 even when earlier rounds had read something. pread leaves the descriptor's own offset
// where it was.
long ReadAt(File file, uint8_t* out, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(Fd(file), out + done, size - done, static_cast<off_t>(at + done));
    // A signal came before any byte was moved; the same range is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

bool WriteAt(File file, const uint8_t* bytes, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(Fd(file), bytes + done, size - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too: with no progress the loop would never end.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Unlike WriteAt, this writes at the descriptor's own offset, which for a file opened with kAppend
// is the end of the file at each write.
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
  // The mask drops the file type and keeps the mode bits. fchmod ignores the umask, so the old
  // mode is copied exactly. When `like` does not exist, the new file keeps the mode it was created
  // with.
  if (::stat(like.c_str(), &old_status) == 0) ::fchmod(Fd(file), old_status.st_mode & 07777);
}

bool SyncFile(File file) { return ::fsync(Fd(file)) == 0; }

bool CloseFile(File file) { return ::close(Fd(file)) == 0; }

bool MoveOver(const std::string& fresh, const std::string& target) {
  // rename swaps the name in one step, so a reader opens either the old file or the new one. Both
  // paths must lie on the same file system.
  return ::rename(fresh.c_str(), target.c_str()) == 0;
}

// O_EXCL makes the test and the create one step, so of several callers only one gets kCreated.
// `*error` is set only with kFailed: 2 for a missing directory, 101 for a full disk or quota, 5
// otherwise.
Create CreateExclusive(const std::string& path, const std::string& content, int* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return Create::kExists;
    *error = errno == ENOENT || errno == ENOTDIR ? 2 : errno == ENOSPC || errno == EDQUOT ? 101 : 5;
    return Create::kFailed;
  }
  (void)!WriteAll(File{fd}, content.data(), content.size());
  ::close(fd);
  return Create::kCreated;
}

// Gives the first 256 bytes at most of the lock file and its stamp. A file that is there but
// cannot be opened still gets a stamp, with empty content; nullopt means that no stamp could be
// had.
std::optional<LockSight> LookAtLock(const std::string& path) {
  struct stat st;
  LockSight sight;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd >= 0) {
    char buffer[256];
    const long got = ReadAt(File{fd}, reinterpret_cast<uint8_t*>(buffer), sizeof buffer, 0);
    if (got > 0) sight.content.assign(buffer, static_cast<size_t>(got));
    // Asking the open descriptor, not the path, ties the stamp to the file just read even if the
    // name has passed to another file meanwhile.
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) return std::nullopt;
  } else if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  // An inode number can be used again for a later file, so the times are part of the stamp. They
  // also move when a holder rewrites its lock.
  sight.stamp = FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                          Nanos(st.st_mtim), Nanos(st.st_ctim)};
  return sight;
}

std::string HostName() {
  // Zero-filled and passed one byte short, so the name stays terminated even when it is cut.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

std::string ProcessStart(long pid) {
  // Field 22 of /proc/<pid>/stat, after the command name in parentheses.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The command name may itself hold spaces and parentheses, so the last ")" is the one that ends
  // it.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::string();
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  // The first word after the name is field 3, so the count starts there and the twentieth word is
  // field 22.
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    if (n == 22) return field;
  }
  return std::string();
}

// Signal 0 sends nothing and only tests for the process; EPERM means it exists under another
// account. Zero and negative numbers would address process groups, and one above INT_MAX would
// change in the cast.
bool ProcessRuns(long pid, const std::string& start) {
  if (pid <= 0 || pid > INT_MAX) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  if (start.empty()) return true;
  const std::string now = ProcessStart(pid);
  // A different start means the number now belongs to another process. A start that cannot be read
  // counts as running.
  return now.empty() || now == start;
}

// Shared by the LockRenewal object and its thread. The path, content and period do not change once
// the thread runs; `stop` is read and written under `mutex`.
struct LockRenewal::State {
  std::string path;
  std::string content;
  int period_millis = 0;
  pthread_t thread{};
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t wake{};
  bool stop = false;
};

namespace {

// Rewrites the lock file once per period until `stop` is set. The mutex is held except during the
// wait, so the destructor may have to wait for a beat in progress.
void* Renew(void* argument) {
  auto* state = static_cast<LockRenewal::State*>(argument);
  long beat = 0;
  timespec until{};
  ::clock_gettime(CLOCK_MONOTONIC, &until);
  ::pthread_mutex_lock(&state->mutex);
  while (true) {
    // The deadline advances from the last deadline, not from the present time, so slow writes do
    // not stretch the rhythm. With 1500 ms, 10.8 s becomes 10 s and 2300000000 ns, then 12.3 s
    // after the carry.
    until.tv_nsec += static_cast<long>(state->period_millis) * 1000000;
    until.tv_sec += until.tv_nsec / 1000000000;
    until.tv_nsec %= 1000000000;
    // A wakeup without a signal goes back to waiting for the same deadline.
    while (!state->stop && ::pthread_cond_timedwait(&state->wake, &state->mutex, &until) != ETIMEDOUT) {
    }
    if (state->stop) break;
    // Opened without O_CREAT: a lock another node broke is not made again.
    const int fd = ::open(state->path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) continue;
    const std::string content = state->content + " beat=" + std::to_string(++beat) + "\r\n";
    // The count only grows, so each line is at least as long as the last beat's and covers it
    // without truncating. If the write fails, setting the times to now still moves the stamp.
    if (::pwrite(fd, content.data(), content.size(), 0) < 0) ::futimens(fd, nullptr);
    ::close(fd);
  }
  ::pthread_mutex_unlock(&state->mutex);
  return nullptr;
}

}  // namespace

LockRenewal::LockRenewal(const std::string& path, const std::string& content, int period_millis) {
  auto* state = new State{path, content, period_millis};
  // The condition must use the clock Renew computes its deadlines from; a change of the wall clock
  // then neither delays nor hurries a beat.
  pthread_condattr_t attributes;
  ::pthread_condattr_init(&attributes);
  ::pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  ::pthread_cond_init(&state->wake, &attributes);
  ::pthread_condattr_destroy(&attributes);
  // The thread takes no signal: the kit's stop signals reach the program's
  // own thread, as without it.
  sigset_t all;
  // A new thread inherits its creator's mask, so signals are blocked before the create and the old
  // mask is put back after it.
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const bool started = ::pthread_create(&state->thread, nullptr, Renew, state) == 0;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) {
    ::pthread_cond_destroy(&state->wake);
    delete state;
    return;
  }
  state_ = state;
}

LockRenewal::~LockRenewal() {
  if (state_ == nullptr) return;
  ::pthread_mutex_lock(&state_->mutex);
  // Set under the mutex, so the signal cannot fall between Renew's test of `stop` and its wait.
  // The join must come before the state is freed, since the thread uses it to the end.
  state_->stop = true;
  ::pthread_cond_signal(&state_->wake);
  ::pthread_mutex_unlock(&state_->mutex);
  ::pthread_join(state_->thread, nullptr);
  ::pthread_cond_destroy(&state_->wake);
  delete state_;
}

}  // namespace welk::file_io
