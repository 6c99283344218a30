// The door kit's layer on POSIX: descriptors and poll() for the streams,
// termios for the console, signals for the stop events.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <string>

#include "kit/platform.h"
#include "kit/terminal_output.h"

namespace welk::platform {
namespace {

volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_terminate = 0;
volatile sig_atomic_t g_interrupt = 0;
volatile sig_atomic_t g_resized = 0;

// The console's mode before the kit changed it.
struct termios g_saved_termios;
volatile sig_atomic_t g_termios_saved = 0;

void OnStopSignal(int signal) {
  if (signal == SIGHUP) g_hangup = 1;
  if (signal == SIGTERM) g_terminate = 1;
  if (signal == SIGINT) g_interrupt = 1;
  if (signal == SIGWINCH) g_resized = 1;
}

void OnCrash(int signal) {
  RestoreConsoleMode();
  raise(signal);  // SA_RESETHAND made the default action current again
}

void InstallCrashHandlers() {
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &crash, nullptr);
}

int Fd(Stream stream) { return static_cast<int>(stream.handle); }

}  // namespace

Stream StandardInput() { return {StreamKind::kHandle, STDIN_FILENO}; }
Stream StandardOutput() { return {StreamKind::kHandle, STDOUT_FILENO}; }
Stream StandardError() { return {StreamKind::kHandle, STDERR_FILENO}; }

bool IsTerminal(Stream stream) { return stream.kind != StreamKind::kNone && isatty(Fd(stream)); }

bool SameStream(Stream a, Stream b) {
  struct stat first {};
  struct stat second {};
  return a.kind != StreamKind::kNone && b.kind != StreamKind::kNone && fstat(Fd(a), &first) == 0 &&
         fstat(Fd(b), &second) == 0 && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

Carrier CarrierOf(Stream stream) {
  struct stat info {};
  if (stream.kind == StreamKind::kNone || fstat(Fd(stream), &info) != 0) return Carrier::kNoCaller;
  if (isatty(Fd(stream))) return Carrier::kTerminal;
  if (S_ISFIFO(info.st_mode)) return Carrier::kPipe;
  if (S_ISSOCK(info.st_mode)) return Carrier::kSocket;
  return Carrier::kNoCaller;
}

namespace {

// The descriptors open when the program started, made before main: those
// it inherited. What the program opens later (and a test process's own
// descriptors, where the kit runs in-process) is never among them.
struct OpenAtStart {
  int fd;
  dev_t device;
  ino_t inode;
};

std::vector<OpenAtStart> ListOpenDescriptors() {
  std::vector<OpenAtStart> open;
  const auto look_at = [&](int fd) {
    struct stat info {};
    const int flags = fcntl(fd, F_GETFD);
    if (fd > STDERR_FILENO && flags >= 0 && !(flags & FD_CLOEXEC) && fstat(fd, &info) == 0) {
      open.push_back({fd, info.st_dev, info.st_ino});
    }
  };
  if (DIR* fds = opendir("/proc/self/fd")) {
    const int own = dirfd(fds);
    while (const dirent* entry = readdir(fds)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd != own && fd <= INT_MAX) look_at(static_cast<int>(fd));
    }
    closedir(fds);
  } else {
    const long most = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = STDERR_FILENO + 1; fd < most; ++fd) look_at(fd);
  }
  return open;
}

const std::vector<OpenAtStart> g_open_at_start = ListOpenDescriptors();

}  // namespace

// A descriptor still open as it was at the start, and still without
// close-on-exec (AdoptSocket sets it on the caller's socket), is one the
// BBS passed on.
void CloseInheritedDescriptors(Stream keep) {
  for (const OpenAtStart& inherited : g_open_at_start) {
    struct stat info {};
    const int flags = fcntl(inherited.fd, F_GETFD);
    if ((keep.kind != StreamKind::kNone && inherited.fd == Fd(keep)) || flags < 0 || (flags & FD_CLOEXEC) ||
        fstat(inherited.fd, &info) != 0 || info.st_dev != inherited.device || info.st_ino != inherited.inode) {
      continue;
    }
    close(inherited.fd);
  }
}

bool AdoptSocket(int64_t handle, Stream* socket) {
  if (handle < 0 || handle > INT_MAX) return false;
  const int fd = static_cast<int>(handle);
  struct stat info {};
  int type = 0;
  socklen_t length = sizeof type;
  if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode) ||
      getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    return false;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // prompts go out at once
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  *socket = {StreamKind::kSocket, fd};
  return true;
}

long WriteSome(Stream stream, const char* data, size_t size) {
  if (stream.kind == StreamKind::kHandle) {
    // Standard output is a pipe or a terminal the BBS may share, so it stays
    // in blocking mode; it is written only when it takes more, at most
    // PIPE_BUF bytes at a time, which a pipe then takes whole without
    // blocking. A caller's full pipe is thus a stream that takes nothing.
    struct pollfd ready {Fd(stream), POLLOUT, 0};
    if (poll(&ready, 1, 0) <= 0) return 0;
    if ((ready.revents & (POLLERR | POLLNVAL)) != 0) return -1;
    size = std::min<size_t>(size, PIPE_BUF);
  }
  while (true) {
    // A socket is sent to with MSG_DONTWAIT so a stalled caller cannot hang us.
    const ssize_t sent = stream.kind == StreamKind::kSocket
                             ? send(Fd(stream), data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                             : write(Fd(stream), data, size);
    if (sent > 0) return static_cast<long>(sent);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }
}

void WaitWritable(Stream stream, int millis) {
  struct pollfd ready {Fd(stream), POLLOUT, 0};
  poll(&ready, 1, millis);
}

long ReadSome(Stream stream, char* buffer, size_t size, int timeout_millis) {
  struct pollfd ready {Fd(stream), POLLIN, 0};
  const int events = poll(&ready, 1, timeout_millis);
  if (events <= 0) return 0;  // nothing in time, or a signal the kit looks at
  const ssize_t got = read(Fd(stream), buffer, size);
  if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  return got == 0 ? -1 : static_cast<long>(got);
}

bool EnterRawMode(RawOutput output) {
  if (!g_termios_saved) {
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return false;
    g_termios_saved = 1;
    InstallCrashHandlers();
  }
  struct termios raw = g_saved_termios;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  if (output == RawOutput::kExact) {
    raw.c_oflag &= ~OPOST;  // ONLCR and tab expansion go with it
    raw.c_cflag = (raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
  }
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

void RestoreConsoleMode() {
  if (g_termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

bool ConsoleSize(Stream output, int* rows, int* columns) {
  struct winsize size {};
  if (ioctl(Fd(output), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  *rows = size.ws_row;
  *columns = size.ws_col;
  return true;
}

bool PrepareConsoleOutput(Stream output) {
  return IsTerminal(output) &&
         LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

bool StandardCommIsConsole() { return false; }

bool ConsoleIsSysopViewInSocketMode() { return false; }

bool SynchronetRelaysItsSocket() { return true; }

void InstallStopHandlers() {
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = 0;  // no SA_RESTART: a waiting poll() or sleep wakes up
  for (int signal : {SIGHUP, SIGTERM, SIGINT, SIGWINCH}) sigaction(signal, &stop, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);  // a failed write is a carrier loss, not a death
}

unsigned PendingStops() {
  return (g_hangup ? kStopHangup : 0) | (g_terminate ? kStopTerminate : 0) |
         (g_interrupt ? kStopInterrupt : 0);
}

bool TakeResized() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

int64_t MonotonicMillis() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

LocalTime LocalClock() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
}

void SleepUnlessStopped(int millis) {
  struct timespec wait {millis / 1000, static_cast<long>(millis % 1000) * 1000000};
  struct timespec left {};
  while (millis > 0 && nanosleep(&wait, &left) != 0 && errno == EINTR && PendingStops() == 0) {
    wait = left;
  }
}

uint32_t ClockSeed() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec) ^
         static_cast<uint32_t>(getpid());
}

// The kernel keeps a program's file pages only as a cache and reads them
// again from the file when it needs the memory; on a share that went away
// that read fails and the process dies by SIGBUS. Locking the program
// file's own mappings (about 1.5 MB; code, read-only data, and the data
// pages, which the lock copies out) pins them. The libraries lie on the
// machine's own disk and are left alone. Within an account's locked-memory
// limit (ulimit -l, 8 MB by default) this always succeeds.
void KeepProgramInMemory() {
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return;
  const std::string program(exe, static_cast<size_t>(length));
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr) return;
  char line[PATH_MAX + 128];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long start = 0;
    unsigned long end = 0;
    int path_at = 0;
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &start, &end, &path_at) < 2 || path_at == 0) continue;
    std::string path = line + path_at;
    while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
    // The system call itself: AddressSanitizer's runtime makes mlock() a
    // no-op.
    if (path == program) syscall(SYS_mlock, start, end - start);
  }
  std::fclose(maps);
}

void WriteSystemLog(const std::string& line) {
  ::openlog("welkmo", LOG_PID | LOG_NDELAY, LOG_USER);
  ::syslog(LOG_ERR, "%s", line.c_str());
  ::closelog();
}

}  // namespace welk::platform
