// The door kit's layer on Windows: Winsock for the socket a BBS hands over,
// the standard handles, console control events for the stop events, the
// clock; the console itself is console_windows.cc. Windows BBSes start a
// door in a console window of its own: comm type 0 means that console, and
// in socket mode it is the sysop's view of the visit.
#define NOMINMAX
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "kit/console_windows.h"
#include "kit/platform.h"

namespace welk::platform {
namespace {

std::atomic<unsigned> g_stops{0};
std::atomic<bool> g_resized{false};
HANDLE g_stop_event = nullptr;  // set with each stop, ends sleeps and waits

// How long Windows is kept from ending the process after the console window
// was closed, so the caller's records are written back; Windows allows about
// five seconds.
constexpr DWORD kCloseGraceMillis = 4500;
// Reads of a pipe and of a socket look for a stop event this often.
constexpr int kPollSliceMillis = 20;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_stops |= kStopInterrupt;
      SetEvent(g_stop_event);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The sysop's eject: the run writes back and exits, which ends this
      // thread too; returning would end the process at once.
      g_stops |= kStopTerminate;
      SetEvent(g_stop_event);
      Sleep(kCloseGraceMillis);
      return TRUE;
    default:
      return FALSE;
  }
}


SOCKET Socket(Stream stream) { return static_cast<SOCKET>(stream.handle); }

Stream Standard(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  return {StreamKind::kHandle, reinterpret_cast<intptr_t>(handle)};
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}


// An anonymous pipe cannot be waited on: it is looked at until something is
// there.
long ReadPipe(HANDLE input, char* buffer, size_t size, int timeout_millis) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_millis);
  while (true) {
    DWORD available = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) return -1;  // the writer is gone
      // A pipe that cannot be looked into (Wine's stdin from a POSIX pipe):
      // its keys are waited for without a time limit.
      DWORD got = 0;
      if (!ReadFile(input, buffer, static_cast<DWORD>(std::min<size_t>(size, 4096)), &got, nullptr) || got == 0) {
        return -1;
      }
      return static_cast<long>(got);
    }
    if (available > 0) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(available, size));
      if (!ReadFile(input, buffer, want, &got, nullptr)) return -1;
      return static_cast<long>(got);
    }
    if (GetTickCount64() >= deadline || g_stops != 0) return 0;
    WaitForSingleObject(g_stop_event, kPollSliceMillis);
  }
}

long ReadSocket(SOCKET socket, char* buffer, size_t size, int timeout_millis) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_millis);
  while (true) {
    const ULONGLONG now = GetTickCount64();
    const int slice = static_cast<int>(std::min<ULONGLONG>(deadline > now ? deadline - now : 0, kPollSliceMillis));
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket, &ready);
    timeval wait{0, slice * 1000};
    const int events = select(0, &ready, nullptr, nullptr, &wait);
    if (events == SOCKET_ERROR) return -1;
    if (events > 0) {
      const int got = recv(socket, buffer, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
      if (got > 0) return got;
      if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
      return -1;  // closed by the caller, or the line failed
    }
    if (GetTickCount64() >= deadline || g_stops != 0) return 0;
  }
}


}  // namespace

Stream StandardInput() { return Standard(STD_INPUT_HANDLE); }
Stream StandardOutput() { return Standard(STD_OUTPUT_HANDLE); }
Stream StandardError() { return Standard(STD_ERROR_HANDLE); }

bool IsTerminal(Stream stream) { return stream.kind == StreamKind::kHandle && IsConsole(Handle(stream)); }

bool SameStream(Stream a, Stream b) {
  if (a.kind != StreamKind::kHandle || b.kind != StreamKind::kHandle) return false;
  if (a.handle == b.handle) return true;
  if (IsConsole(Handle(a)) && IsConsole(Handle(b))) return true;  // a process has one console
  BY_HANDLE_FILE_INFORMATION first;
  BY_HANDLE_FILE_INFORMATION second;
  return GetFileInformationByHandle(Handle(a), &first) && GetFileInformationByHandle(Handle(b), &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

Carrier CarrierOf(Stream stream) {
  if (stream.kind == StreamKind::kSocket) return Carrier::kSocket;
  if (stream.kind != StreamKind::kHandle) return Carrier::kNoCaller;
  if (IsConsole(Handle(stream))) return Carrier::kTerminal;
  // A socket handle on a standard stream reports itself as a pipe.
  return GetFileType(Handle(stream)) == FILE_TYPE_PIPE ? Carrier::kPipe : Carrier::kNoCaller;
}

// A Windows door inherits only the handles its BBS made inheritable on
// purpose (the caller's socket), and a door there never closes the BBS's
// listening sockets: there is nothing to close.
void CloseInheritedDescriptors(Stream) {}

bool AdoptSocket(int64_t handle, Stream* socket) {
  if (handle < 0 || !StartWinsock()) return false;
  const auto s = static_cast<SOCKET>(handle);
  int type = 0;
  int length = sizeof type;
  if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) != 0 ||
      type != SOCK_STREAM) {
    return false;
  }
  const BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  u_long nonblocking = 1;  // a stalled caller cannot hang a send
  ioctlsocket(s, FIONBIO, &nonblocking);
  *socket = {StreamKind::kSocket, static_cast<intptr_t>(s)};
  return true;
}

long WriteSome(Stream stream, const char* data, size_t size) {
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 20));
  if (stream.kind == StreamKind::kSocket) {
    const int sent = send(Socket(stream), data, static_cast<int>(want), 0);
    if (sent > 0) return sent;
    return sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  }
  if (WriteThroughConsoleCalls(Handle(stream), data, want)) return static_cast<long>(want);
  DWORD put = 0;
  if (!WriteFile(Handle(stream), data, want, &put, nullptr) || put == 0) return -1;
  return static_cast<long>(put);
}

void WaitWritable(Stream stream, int millis) {
  if (stream.kind != StreamKind::kSocket) return;  // handles take all at once
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(Socket(stream), &ready);
  timeval wait{millis / 1000, (millis % 1000) * 1000};
  select(0, nullptr, &ready, nullptr, &wait);
}

long ReadSome(Stream stream, char* buffer, size_t size, int timeout_millis) {
  if (stream.kind == StreamKind::kSocket) return ReadSocket(Socket(stream), buffer, size, timeout_millis);
  if (stream.kind != StreamKind::kHandle) return -1;
  HANDLE input = Handle(stream);
  if (IsConsole(input)) return ReadConsoleBytes(input, buffer, size, timeout_millis, g_stop_event, &g_resized);
  if (GetFileType(input) == FILE_TYPE_PIPE) return ReadPipe(input, buffer, size, timeout_millis);
  DWORD got = 0;
  if (!ReadFile(input, buffer, static_cast<DWORD>(std::min<size_t>(size, 1 << 20)), &got, nullptr) || got == 0) {
    return -1;
  }
  return static_cast<long>(got);
}


bool StandardCommIsConsole() { return true; }

bool ConsoleIsSysopViewInSocketMode() { return true; }

bool SynchronetRelaysItsSocket() { return false; }

void InstallStopHandlers() {
  static const bool installed = [] {
    g_stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    return true;
  }();
  (void)installed;
}

unsigned PendingStops() { return g_stops; }

bool TakeResized() { return g_resized.exchange(false); }

int64_t MonotonicMillis() { return static_cast<int64_t>(GetTickCount64()); }

LocalTime LocalClock() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, std::min<int>(now.wSecond, 59)};
}

void SleepUnlessStopped(int millis) {
  // Only a stop that comes during this sleep ends it early: the lock waits
  // after an end must still wait their full time.
  const unsigned before = g_stops;
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(millis, 0));
  for (ULONGLONG now = GetTickCount64(); now < deadline && g_stops == before; now = GetTickCount64()) {
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kPollSliceMillis)));
  }
}

uint32_t ClockSeed() {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<uint32_t>(counter.QuadPart) ^ static_cast<uint32_t>(GetTickCount64()) ^
         static_cast<uint32_t>(GetCurrentProcessId());
}

// Not done on Windows yet: a program run from a share that goes away may
// still lose its code there.
void KeepProgramInMemory() {}

void WriteSystemLog(const std::string& line) {
  HANDLE log = RegisterEventSourceA(nullptr, "welkmo");
  if (log == nullptr) return;
  const char* strings[] = {line.c_str()};
  ReportEventA(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

}  // namespace welk::platform
