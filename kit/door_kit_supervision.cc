// The door kit's supervision of the line and the time: the ends it decides,
// the waits between lock polls, the start-up refusals.
#include "kit/door_kit_parts.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "kit/text.h"
#include "store/lock_file.h"

namespace welk::door_kit_parts {

// ---- The ends the kit decides ----

void DoorKit::EndRun(int code, std::string_view caller_line, std::string_view local_line) {
  if (Started()) {
    if (!caller_line.empty()) {
      ToCaller("\r\n");
      ToCaller(caller_line);
      ToCaller("\r\n");
    }
    SendOutsideLocks(remote_, kEndStallMillis);
    Append(console_, local_line);
    if (!local_line.empty()) Append(console_, "\r\n");
    SendOutsideLocks(console_, kEndStallMillis);
  }
  ended_ = true;
  end_code_ = code;
  throw ProgramEnd{code};
}

void DoorKit::CarrierLost() {
  remote_.broken = mode_ != Mode::kLocal;
  remote_.pending.clear();
  EndRun(0, {}, kCarrierLine);
}

void DoorKit::CheckStops() {
  if (ended_) return;
  const unsigned stops = platform::PendingStops();
  if (stops & platform::kStopHangup) CarrierLost();
  if (stops & platform::kStopTerminate) EndRun(0, kEjectLine, {});
  if (stops & platform::kStopInterrupt) EndRun(255, {}, {});
  if (platform::TakeResized() && status_line_) {
    MeasureConsole();
    SetUpStatusLine();
  }
}

void DoorKit::CheckTimeLimit() {
  if (start_minutes_ < 0 || ended_) return;
  const int64_t left = static_cast<int64_t>(start_minutes_) * 60000 - (NowMillis() - start_millis_);
  if (left <= 0) EndRun(0, settings_.time_limit_notice, {});
  for (const TimeWarning& warning : kTimeWarnings) {
    if (last_left_millis_ > warning.left_millis && left <= warning.left_millis) {
      ToCaller("\r\n");
      ToCaller(warning.line);
      ToCaller("\r\n");
      FlushOutput();
    }
  }
  last_left_millis_ = left;
}

// ---- Start-up refusals ----

Sink* DoorKit::RefusalCopy() {
  if (!refusing_ || mode_ == Mode::kLocal) return nullptr;
  return Started() ? &remote_ : &refusal_errors_;
}

// The caller sees a refusal once: a BBS may show stderr to the caller as
// well as the caller's own stream (Synchronet does), so where that stream is
// a terminal or socket it alone takes the lines.
void DoorKit::BeginRefusal() {
  refusing_ = true;
  if (Started()) {
    const platform::Carrier caller = platform::CarrierOf(remote_.stream);
    refusal_console_off_ = !ConsoleIsScreen() &&
                           (caller == platform::Carrier::kTerminal || caller == platform::Carrier::kSocket);
    return;
  }
  // Who is at the other end is unknown. On a terminal or socket it is a
  // caller or the sysop; elsewhere (a pipe, a log) a stdio caller reads
  // standard output, the BBS's log or the sysop reads standard error.
  const Stream errors = platform::StandardError();
  const platform::Carrier output = platform::CarrierOf(console_.stream);
  if (output != platform::Carrier::kTerminal && output != platform::Carrier::kSocket &&
      !platform::SameStream(errors, console_.stream)) {
    refusal_errors_.stream = errors;
    refusal_errors_.ansi = platform::IsTerminal(errors);
  }
  // A BBS's pseudo-terminal gets the lines as written, and a key ends the
  // wait at once.
  if (platform::IsTerminal(input_)) platform::EnterRawMode(platform::RawOutput::kExact);
}

void DoorKit::EndRefusal() {
  if (!refusing_) return;
  Sink* copy = RefusalCopy();
  Send(console_, kEndStallMillis);
  if (copy != nullptr) Send(*copy, kEndStallMillis);
  const int64_t until = NowMillis() + kRefusalMillis;
  while (keys_.empty() && !input_closed_ && platform::PendingStops() == 0) {
    const int64_t left = until - NowMillis();
    if (left <= 0) break;
    if (ReadInput(static_cast<int>(std::min<int64_t>(left, kWakeMillis))) == Input::kClosed) input_closed_ = true;
  }
  keys_.clear();
  ResetColour(console_);
  Send(console_, kEndStallMillis);
  if (copy != nullptr) {
    ResetColour(*copy);
    Send(*copy, kEndStallMillis);
  }
  refusing_ = false;
  refusal_console_off_ = false;
  if (!Started()) platform::RestoreConsoleMode();
}

// ---- Time and chance ----

int64_t DoorKit::NowMillis() { return platform::MonotonicMillis(); }

LocalTime DoorKit::Now() { return platform::LocalClock(); }

// Sleeps are the waits between lock polls, log retries and the town's
// pauses. Ending the run in one would cut a read-modify-write sequence, or
// the exit write-back itself, short; a stop or a lost caller is taken up by
// the next KitWrite or KitReadKey instead. A wait for a lock, or under one,
// sends nothing: a caller's stalled stream must not keep a lock held while
// other nodes wait for it.
void DoorKit::SleepMillis(int millis) {
  if (!LocksInPlay()) {
    const int stall = ended_ ? kEndStallMillis : kStallMillis;
    Send(console_, stall);  // after the end: the exit path's own local lines
    Send(remote_, stall);   // a failure leaves the sink broken for the next read
  }
  platform::SleepUnlessStopped(millis);
}

void DoorKit::CheckEndWhileWaiting() {
  if (ended_) return;
  CheckStops();
  if (!Started()) return;
  if (sysop_view_) ReadSysopKeys();
  CheckTimeLimit();
  if (!input_closed_ && ReadInput(0) == Input::kClosed) input_closed_ = true;
  // Keys typed before the end of input are still the caller's: as at a key
  // read, the end comes once they are read.
  if (input_closed_ && keys_.empty()) CarrierLost();
}

int DoorKit::Random(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(rng_);
}

}  // namespace welk::door_kit_parts
