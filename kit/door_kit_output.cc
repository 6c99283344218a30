// The door kit's output: the streams' bytes and colours, the screens sent in one
// write, the local status line.
#include "kit/door_kit_parts.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kit/terminal_output.h"
#include "kit/text.h"
#include "store/lock_file.h"

namespace welk::door_kit_parts {

// The SGR sequence of each colour, made once: a menu selects dozens of
// colours per screen. Never destroyed, as the exit handler may still write.
const std::string& Sgr(int colour) {
  static const auto* const table = [] {
    auto* sequences = new std::vector<std::string>;
    for (int c = 0; c < 32; ++c) sequences->push_back(SgrForColour(c));
    return sequences;
  }();
  return (*table)[static_cast<size_t>(colour & 31)];
}

bool Open(const Sink& sink) { return !sink.broken && sink.stream.kind != StreamKind::kNone; }

void Append(Sink& sink, std::string_view bytes) {
  if (!Open(sink)) return;
  if (sink.utf8) {
    AppendCp437AsUtf8(&sink.pending, bytes);
  } else if (sink.telnet) {
    AppendTelnetEscaped(&sink.pending, bytes);
  } else {
    AppendCp437WithoutIac(&sink.pending, bytes);
  }
}

// Control sequences are ASCII and never escaped or converted.
void AppendControl(Sink& sink, std::string_view sequence) {
  if (!Open(sink) || !sink.ansi) return;
  sink.pending.append(sequence);
}

void SetColour(Sink& sink, int colour) {
  if (colour < 0 || colour >= 32 || colour == sink.colour) return;
  sink.colour = colour;
  AppendControl(sink, Sgr(colour));
}

// A stream whose colour was changed is left in the terminal's own colours.
void ResetColour(Sink& sink) {
  if (sink.colour < 0) return;
  sink.colour = -1;
  AppendControl(sink, "\x1b[0m");
}

// Sends what is pending in as few writes as the stream takes. Returns false
// when the stream failed (the sink is then broken).
bool Send(Sink& sink, int stall_limit_millis) {
  size_t done = 0;
  int stalled = 0;
  while (done < sink.pending.size() && !sink.broken) {
    const long sent =
        platform::WriteSome(sink.stream, sink.pending.data() + done, sink.pending.size() - done);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      stalled = 0;
      continue;
    }
    // A stop (the line hung up, the door ended) is no reason to wait on.
    if (sent == 0 && stalled < stall_limit_millis && platform::PendingStops() == 0) {
      platform::WaitWritable(sink.stream, 100);
      stalled += 100;
      continue;
    }
    sink.broken = true;
  }
  sink.pending.clear();
  sink.held = std::string::npos;
  return !sink.broken;
}

void SendWhatFits(Sink& sink) {
  const size_t end = std::min(sink.held, sink.pending.size());
  size_t done = 0;
  while (done < end && !sink.broken) {
    const long sent = platform::WriteSome(sink.stream, sink.pending.data() + done, end - done);
    if (sent == 0) break;
    if (sent < 0) sink.broken = true;
    if (sent > 0) done += static_cast<size_t>(sent);
  }
  if (sink.broken) {
    sink.pending.clear();
    sink.held = std::string::npos;
    return;
  }
  sink.pending.erase(0, done);
  if (sink.held != std::string::npos) sink.held -= done;
}

bool SendOutsideLocks(Sink& sink, int stall_limit_millis) {
  if (!LocksInPlay()) return Send(sink, stall_limit_millis);
  SendWhatFits(sink);
  if (sink.pending.size() > kHeldOutputLimit) {
    sink.broken = true;
    sink.pending.clear();
    sink.held = std::string::npos;
  }
  return !sink.broken;
}

// Holds back what comes from now on (see Sink::held).
void Hold(Sink& sink) {
  if (sink.held != std::string::npos) return;
  sink.held = sink.pending.size();
  sink.held_colour = sink.colour;
}

// Drops the held output, a screen that a clear would wipe anyway; the
// colour selected meanwhile is selected again. False when nothing is held.
bool DropHeld(Sink& sink) {
  if (sink.held == std::string::npos) return false;
  sink.pending.resize(sink.held);
  if (sink.colour >= 0 && sink.colour != sink.held_colour) AppendControl(sink, Sgr(sink.colour));
  return true;
}

// ---- The local status line ----

void DoorKit::MeasureConsole() { platform::ConsoleSize(console_.stream, &rows_, &columns_); }

void DoorKit::SetUpStatusLine() {
  if (!status_line_) return;
  // Game text scrolls in the rows above; the bottom row stays the kit's.
  // Setting the region homes the cursor: keep it where the game left it.
  AppendControl(console_, "\x1b" "7\x1b[1;" + Num(rows_ - 1) + "r\x1b" "8");
  DrawStatusLine();
}

void DoorKit::DrawStatusLine() {
  if (!status_line_ || ended_) return;
  status_minutes_ = MinutesLeft();
  std::string left = " " + settings_.program_name;
  if (!settings_.caller_name.empty()) left += "  " + settings_.caller_name;
  // Appended piece by piece: "literal" + temporary trips a false -Wrestrict
  // in g++ 12 at -O3.
  std::string right = "Node ";
  right += Num(node_);
  right += ' ';
  if (status_minutes_ >= 0) {
    right += ' ';
    right += Num(status_minutes_);
    right += " min left ";
  }
  // The last cell stays empty: writing it scrolls some terminals.
  const size_t width = static_cast<size_t>(columns_ - 1);
  std::string text = left;
  if (text.size() + right.size() < width) text.append(width - text.size() - right.size(), ' ');
  text += right;
  text.resize(width, ' ');
  AppendControl(console_, "\x1b" "7\x1b[" + Num(rows_) + ";1H" +
                              SgrForColours(settings_.status_foreground, settings_.status_background));
  Append(console_, text);
  // The game's colour is selected again after the status line's.
  AppendControl(console_, "\x1b" "8");
  if (sysop_view_ && console_.colour >= 0) AppendControl(console_, Sgr(console_.colour));
}

// ---- Output ----

void DoorKit::ToCaller(std::string_view bytes) {
  Append(CallerSink(), bytes);
  if (sysop_view_) Append(console_, bytes);
}

void DoorKit::ControlToCaller(std::string_view sequence) {
  AppendControl(CallerSink(), sequence);
  if (sysop_view_) AppendControl(console_, sequence);
}

void DoorKit::KitWrite(std::string_view bytes) {
  if (ended_) return;
  // An end in the middle of a sequence under a lock would cut it short: a
  // stop is taken up by the next call outside the locks.
  if (!LocksInPlay()) CheckStops();
  ToCaller(bytes);
  if (CallerSink().pending.size() >= kFlushThreshold) FlushOutput();
}

void DoorKit::KitSetColour(int colour) {
  Sink& caller = CallerSink();
  if (ended_ || colour < 0 || colour >= 32 || colour == caller.colour) return;
  caller.colour = colour;
  if (sysop_view_) console_.colour = colour;
  ControlToCaller(Sgr(colour));
}

void DoorKit::KitClearScreen() {
  if (ended_) return;
  bool dropped = DropHeld(CallerSink());
  if (sysop_view_) dropped = DropHeld(console_) || dropped;
  ControlToCaller(kAnsiClearScreen);
  if (!ConsoleIsScreen()) return;
  // A dropped stretch of the console may have held the status line's setup.
  if (dropped) {
    SetUpStatusLine();
  } else {
    DrawStatusLine();
  }
}

void DoorKit::LocalWrite(std::string_view bytes) {
  if (!refusal_console_off_) Append(console_, bytes);
  if (Sink* copy = RefusalCopy()) Append(*copy, bytes);
}

void DoorKit::LocalSetColour(int colour) {
  if (!refusal_console_off_) SetColour(console_, colour);
  if (Sink* copy = RefusalCopy()) SetColour(*copy, colour);
}

void DoorKit::LocalClearScreen() {
  AppendControl(console_, kAnsiClearScreen);
  if (ConsoleIsScreen()) DrawStatusLine();
}

void DoorKit::LocalGotoXY(int column, int row) {
  AppendControl(console_, "\x1b[" + Num(std::max(row, 1)) + ";" + Num(std::max(column, 1)) + "H");
}

// Under a lock (held or awaited) only what the streams take at once goes
// out, and a caller whose stream failed is let go once the locks are
// released: no other node waits on this caller's connection.
void DoorKit::FlushOutput() {
  SendOutsideLocks(console_, kStallMillis);
  const bool caller_failed =
      mode_ == Mode::kLocal ? console_.broken : !SendOutsideLocks(remote_, kStallMillis);
  if (caller_failed && Started() && !ended_ && !LocksInPlay()) CarrierLost();
}

}  // namespace welk::door_kit_parts
