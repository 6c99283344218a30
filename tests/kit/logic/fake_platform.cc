/*
 * Implements the platform calls over the single World that TheWorld() holds, so a test scripts
 * input by filling its strings and checks output by reading them back. Reads take bytes from the
 * front of a string and writes append to one. Nothing blocks: an empty read, WaitWritable on a
 * socket and SleepUnlessStopped add their milliseconds to now_millis instead, which is what
 * MonotonicMillis() reports.
 */
#include "tests/kit/logic/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "kit/platform.h"

namespace welk::fake_platform {

World& TheWorld() {
  static World world;
  return world;
}

// Assigns over the same object, so a reference taken from TheWorld() earlier stays valid and sees
// the defaults.
void Reset() { TheWorld() = World{}; }

}  // namespace welk::fake_platform

namespace welk::platform {
namespace {

using fake_platform::TheWorld;
using fake_platform::World;

constexpr intptr_t kIn = 0;
constexpr intptr_t kOut = 1;
constexpr intptr_t kErr = 2;

// Hands over what `source` holds, or lets the clock run through the wait.
long Take(std::string& source, char* buffer, size_t size, int timeout_millis) {
  // An empty source costs the whole timeout at once, so a loop that runs against the clock still
  // reaches its deadline. With bytes at hand the clock stands still.
  if (source.empty()) {
    TheWorld().now_millis += timeout_millis;
    return 0;
  }
  const size_t n = std::min(size, source.size());
  std::memcpy(buffer, source.data(), n);
  source.erase(0, n);
  return static_cast<long>(n);
}

}  // namespace

Stream StandardInput() { return {StreamKind::kHandle, kIn}; }
Stream StandardOutput() { return {StreamKind::kHandle, kOut}; }
Stream StandardError() { return {StreamKind::kHandle, kErr}; }

bool IsTerminal(Stream stream) {
  // Standard error is no terminal even when the console is one, so CarrierOf() calls it a pipe.
  return stream.kind == StreamKind::kHandle && stream.handle != kErr && TheWorld().console_is_terminal;
}

bool SameStream(Stream, Stream) { return false; }

Carrier CarrierOf(Stream stream) {
  if (stream.kind == StreamKind::kSocket) return Carrier::kSocket;
  if (IsTerminal(stream)) return Carrier::kTerminal;
  return stream.kind == StreamKind::kHandle ? Carrier::kPipe : Carrier::kNoCaller;
}

void CloseInheritedDescriptors(Stream) {}

bool AdoptSocket(int64_t handle, Stream* socket) {
  // On any other handle the caller's Stream is left as it was.
  if (handle != fake_platform::kSocketHandle) return false;
  *socket = {StreamKind::kSocket, static_cast<intptr_t>(handle)};
  return true;
}

long WriteSome(Stream stream, const char* data, size_t size) {
  World& world = TheWorld();
  if (stream.kind == StreamKind::kSocket) {
    // As in ReadSome(), a caller who has gone fails only once the unread keys are drained; until
    // then writes still land in to_caller.
    if (world.caller_gone && world.caller_keys.empty()) return -1;
    if (world.caller_stalled) return 0;
    world.to_caller.append(data, size);
  } else {
    (stream.handle == kOut ? world.console : world.errors).append(data, size);
  }
  return static_cast<long>(size);
}

// Time passes but the stall stays, so only the kit's own limit can end the waiting. The separate
// total lets a test tell this wait from other sleeps.
void WaitWritable(Stream stream, int millis) {
  if (stream.kind != StreamKind::kSocket) return;
  TheWorld().now_millis += millis;
  TheWorld().waited_on_caller += millis;
}

long ReadSome(Stream stream, char* buffer, size_t size, int timeout_millis) {
  World& world = TheWorld();
  if (stream.kind == StreamKind::kSocket) {
    if (world.caller_keys.empty() && world.caller_gone) return -1;
    return Take(world.caller_keys, buffer, size, timeout_millis);
  }
  if (!world.console_is_terminal) {
    // Redirected input that has run out is an end (-1), not a timeout (0) as on an empty terminal.
    return world.standard_input.empty() ? -1 : Take(world.standard_input, buffer, size, timeout_millis);
  }
  return Take(world.sysop_keys, buffer, size, timeout_millis);
}

bool EnterRawMode(RawOutput) { return TheWorld().console_is_terminal; }
void RestoreConsoleMode() {}

bool ConsoleSize(Stream, int* rows, int* columns) {
  *rows = 25;
  *columns = 80;
  return true;
}

bool PrepareConsoleOutput(Stream) { return false; }
bool StandardCommIsConsole() { return TheWorld().standard_is_console; }
bool ConsoleIsSysopViewInSocketMode() { return TheWorld().sysop_view; }
bool SynchronetRelaysItsSocket() { return !TheWorld().sysop_view; }
void InstallStopHandlers() {}
unsigned PendingStops() { return TheWorld().stops; }
bool TakeResized() { return false; }
int64_t MonotonicMillis() { return TheWorld().now_millis; }
LocalTime LocalClock() { return LocalTime{2026, 12, 22, 9, 0, 0}; }
void SleepUnlessStopped(int millis) { TheWorld().now_millis += millis; }
uint32_t ClockSeed() { return 1; }
void WriteSystemLog(const std::string&) {}

void KeepProgramInMemory() {}

}  // namespace welk::platform
