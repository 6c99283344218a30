// The door kit's layer on POSIX: descriptors and poll() for the streams,
// termios for the console, signals for the stop events.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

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

void WriteSystemLog(const std::string& line) {
  ::openlog("welkmo", LOG_PID | LOG_NDELAY, LOG_USER);
  ::syslog(LOG_ERR, "%s", line.c_str());
  ::closelog();
}

}  // namespace welk::platform
