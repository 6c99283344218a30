// The file calls on POSIX: descriptors, pread/pwrite, rename.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "common/file_io.h"

namespace welk::file_io {
namespace {

int Fd(File file) { return static_cast<int>(file.handle); }

int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

bool NamesIgnoreCase() { return false; }

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool NameTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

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
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

long ProcessId() { return static_cast<long>(::getpid()); }

std::optional<int64_t> AgeSeconds(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(st.st_mtim.tv_sec);
}

bool OpenFile(const std::string& path, Access access, File* file, int* error) {
  int flags = O_RDONLY;
  if (access == Access::kReadWrite) flags = O_RDWR;
  if (access == Access::kCreateNew) flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  if (access == Access::kAppend) flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
  // Never blocks on a FIFO or a device planted at a data file's, a log's or
  // a mail file's name; only a regular file is used.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    *error = errno == ENOENT || errno == ENOTDIR ? 2 : 5;
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = 5;
    return false;
  }
  file->handle = fd;
  return true;
}

ReadOpen OpenRegularForRead(const std::string& path, File* file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

long ReadAt(File file, uint8_t* out, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(Fd(file), out + done, size - done, static_cast<off_t>(at + done));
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
  if (::stat(like.c_str(), &old_status) != 0 || !S_ISREG(old_status.st_mode)) return;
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
  return ::rename(fresh.c_str(), target.c_str()) == 0;
}

Create CreateExclusive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    ::close(fd);
    return Create::kCreated;
  }
  return errno == EEXIST ? Create::kExists : Create::kFailed;
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                   Nanos(st.st_mtim), Nanos(st.st_ctim)};
}

}  // namespace welk::file_io
