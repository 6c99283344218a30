// The console half of the Windows layer: raw keys from the console's input
// records, code page 437, and the kit's ANSI output on consoles that lack
// virtual-terminal sequences.
#include "kit/console_windows.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kit/ansi_console.h"
#include "kit/platform.h"

namespace welk::platform {
namespace {

// The console input mode before the kit changed it.
DWORD g_saved_input_mode = 0;
bool g_input_mode_saved = false;
bool g_raw = false;

// A break key's aborted line read waits this long for its stop to be noted.
constexpr DWORD kBreakWaitMillis = 100;


LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreConsoleMode();
  return EXCEPTION_CONTINUE_SEARCH;
}

// The console's code pages before the kit's, put back at the exit: the
// sysop's window outlives the door.
UINT g_saved_output_page = 0;
UINT g_saved_input_page = 0;

void RestoreCodePages() {
  SetConsoleOutputCP(g_saved_output_page);
  SetConsoleCP(g_saved_input_page);
}

// CP437, the game's character set, in and out.
void UseCodePage437() {
  if (g_saved_output_page == 0) {
    g_saved_output_page = GetConsoleOutputCP();
    g_saved_input_page = GetConsoleCP();
    std::atexit(RestoreCodePages);
  }
  SetConsoleOutputCP(437);
  SetConsoleCP(437);
}

// The bytes an ANSI terminal sends for one key of the console.
std::string KeyBytes(const KEY_EVENT_RECORD& key) {
  // Ctrl with Alt is AltGr, which types characters on many layouts.
  const bool ctrl = (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool alt = !ctrl && (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const WORD vk = key.wVirtualKeyCode;
  if (alt && vk >= 'A' && vk <= 'Z') return std::string("\x1b") + static_cast<char>(vk - 'A' + 'a');
  switch (vk) {
    case VK_UP: return "\x1b[A";
    case VK_DOWN: return "\x1b[B";
    case VK_RIGHT: return "\x1b[C";
    case VK_LEFT: return "\x1b[D";
    case VK_HOME: return "\x1b[H";
    case VK_END: return "\x1b[F";
    case VK_INSERT: return "\x1b[2~";
    case VK_DELETE: return "\x1b[3~";
    case VK_PRIOR: return "\x1b[5~";
    case VK_NEXT: return "\x1b[6~";
    default: break;
  }
  if (vk >= VK_F1 && vk <= VK_F12) return "\x1b[" + std::to_string(11 + vk - VK_F1) + "~";
  if (key.uChar.AsciiChar != 0) return std::string(1, key.uChar.AsciiChar);
  return {};  // a shift or control key alone
}

// Key bytes read from the console that did not fit the last read's buffer.
std::string g_console_bytes;

long TakeConsoleBytes(char* buffer, size_t size) {
  const size_t taken = std::min(g_console_bytes.size(), size);
  g_console_bytes.copy(buffer, taken);
  g_console_bytes.erase(0, taken);
  return static_cast<long>(taken);
}

// The raw console: its key records as bytes, waiting up to `timeout_millis`.
long ReadConsoleKeys(HANDLE input, char* buffer, size_t size, int timeout_millis, HANDLE stop_event,
                     std::atomic<bool>* resized) {
  if (!g_console_bytes.empty()) return TakeConsoleBytes(buffer, size);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_millis);
  while (true) {
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    HANDLE both[2] = {input, stop_event};
    const DWORD woke = WaitForMultipleObjects(2, both, FALSE, wait);
    if (woke != WAIT_OBJECT_0) return 0;  // time is up, or a stop
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!ReadConsoleInputA(input, records, 64, &count)) return -1;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) *resized = true;
      if (records[i].EventType != KEY_EVENT || !records[i].Event.KeyEvent.bKeyDown) continue;
      const std::string one = KeyBytes(records[i].Event.KeyEvent);
      for (WORD n = 0; n < std::max<WORD>(records[i].Event.KeyEvent.wRepeatCount, 1); ++n) g_console_bytes += one;
    }
    if (!g_console_bytes.empty()) return TakeConsoleBytes(buffer, size);
  }
}

// A cooked console gives whole lines, with its own echo and editing.
long ReadConsoleLine(HANDLE input, char* buffer, size_t size, int timeout_millis, HANDLE stop_event) {
  if (WaitForSingleObject(input, static_cast<DWORD>(timeout_millis)) != WAIT_OBJECT_0) return 0;
  DWORD got = 0;
  // A break key aborts the read (the stop is then pending); Ctrl-Z ends
  // the input.
  SetLastError(0);
  const BOOL read = ReadFile(input, buffer, static_cast<DWORD>(std::min<size_t>(size, 4096)), &got, nullptr);
  if (got > 0) return static_cast<long>(got);
  if (!read || GetLastError() == ERROR_OPERATION_ABORTED) {
    WaitForSingleObject(stop_event, kBreakWaitMillis);  // the break's handler runs meanwhile
    return 0;
  }
  return -1;
}

// A console without virtual-terminal sequences (before Windows 10, and
// Wine's): the kit's sequences become console calls.
struct ClassicConsole {
  HANDLE handle = nullptr;
  AnsiConsoleParser parser;
  COORD saved{0, 0};
  int region_top = 0;  // the scroll region's rows in the window, 0 for none
  int region_bottom = 0;
};

ClassicConsole g_classic[2];  // standard output and standard error

ClassicConsole* ClassicFor(HANDLE handle) {
  for (ClassicConsole& console : g_classic) {
    if (console.handle == handle) return &console;
  }
  return nullptr;
}

// A line end on the region's last row scrolls only the region, so the
// status line below it stays.
void NewLine(ClassicConsole& console, const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const SHORT top = static_cast<SHORT>(info.srWindow.Top + console.region_top - 1);
  const SHORT bottom = static_cast<SHORT>(info.srWindow.Top + console.region_bottom - 1);
  DWORD written = 0;
  if (console.region_top == 0 || info.dwCursorPosition.Y != bottom) {
    WriteConsoleA(console.handle, "\n", 1, &written, nullptr);
    return;
  }
  SMALL_RECT moved{info.srWindow.Left, static_cast<SHORT>(top + 1), info.srWindow.Right, bottom};
  SMALL_RECT clip{info.srWindow.Left, top, info.srWindow.Right, bottom};
  CHAR_INFO fill;
  fill.Char.AsciiChar = ' ';
  fill.Attributes = info.wAttributes;
  ScrollConsoleScreenBufferA(console.handle, &moved, &clip, COORD{info.srWindow.Left, top}, &fill);
  SetConsoleCursorPosition(console.handle, COORD{info.srWindow.Left, bottom});
}

void WriteText(ClassicConsole& console, const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    DWORD written = 0;
    if (end > start) WriteConsoleA(console.handle, text.data() + start, static_cast<DWORD>(end - start), &written, nullptr);
    if (end < text.size()) {
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (GetConsoleScreenBufferInfo(console.handle, &info)) NewLine(console, info);
    }
    start = end + 1;
  }
}

void Fill(HANDLE handle, WORD attribute, COORD from, DWORD cells) {
  DWORD done = 0;
  FillConsoleOutputCharacterA(handle, ' ', cells, from, &done);
  FillConsoleOutputAttribute(handle, attribute, cells, from, &done);
}

void RunStep(ClassicConsole& console, const ConsoleStep& step) {
  using Kind = ConsoleStep::Kind;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console.handle, &info)) return;
  const SMALL_RECT window = info.srWindow;
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  const DWORD height = static_cast<DWORD>(window.Bottom - window.Top + 1);
  auto at = [&](int row, int column) {
    return COORD{static_cast<SHORT>(std::min<int>(window.Left + column - 1, window.Right)),
                 static_cast<SHORT>(std::min<int>(window.Top + row - 1, window.Bottom))};
  };
  switch (step.kind) {
    case Kind::kText:
      WriteText(console, step.text);
      break;
    case Kind::kAttribute:
      SetConsoleTextAttribute(console.handle, static_cast<WORD>(step.attribute));
      break;
    case Kind::kClearScreen:
      Fill(console.handle, info.wAttributes, at(1, 1), width * height);
      SetConsoleCursorPosition(console.handle, at(1, 1));
      break;
    case Kind::kClearLine:
      Fill(console.handle, info.wAttributes, COORD{window.Left, info.dwCursorPosition.Y}, width);
      break;
    case Kind::kMoveTo:
      SetConsoleCursorPosition(console.handle, at(step.row, step.column));
      break;
    case Kind::kSaveCursor:
      console.saved = info.dwCursorPosition;
      break;
    case Kind::kRestoreCursor:
      SetConsoleCursorPosition(console.handle, console.saved);
      break;
    case Kind::kScrollRegion:
      console.region_top = step.row;
      console.region_bottom = step.bottom;
      SetConsoleCursorPosition(console.handle, at(1, 1));  // as a terminal does
      break;
  }
}

long WriteClassic(ClassicConsole& console, const char* data, size_t size) {
  std::vector<ConsoleStep> steps;
  ParseAnsi(console.parser, std::string_view(data, size), &steps);
  for (const ConsoleStep& step : steps) RunStep(console, step);
  return static_cast<long>(size);
}

}  // namespace

long ReadConsoleBytes(HANDLE input, char* buffer, size_t size, int timeout_millis, HANDLE stop_event,
                      std::atomic<bool>* resized) {
  if (g_raw) return ReadConsoleKeys(input, buffer, size, timeout_millis, stop_event, resized);
  return ReadConsoleLine(input, buffer, size, timeout_millis, stop_event);
}

bool WriteThroughConsoleCalls(HANDLE output, const char* data, size_t size) {
  ClassicConsole* console = ClassicFor(output);
  if (console == nullptr) return false;
  WriteClassic(*console, data, size);
  return true;
}

// A Windows console does no output processing of its own to turn off.
bool EnterRawMode(RawOutput) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!g_input_mode_saved) {
    if (!GetConsoleMode(input, &g_saved_input_mode)) return false;
    g_input_mode_saved = true;
    SetUnhandledExceptionFilter(OnCrash);
  }
  UseCodePage437();
  const DWORD raw = (g_saved_input_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                            ENABLE_PROCESSED_INPUT)) |
                    ENABLE_WINDOW_INPUT;
  g_raw = SetConsoleMode(input, raw) != 0;
  return g_raw;
}

void RestoreConsoleMode() {
  if (!g_input_mode_saved) return;
  SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), g_saved_input_mode);
  g_raw = false;
}

bool ConsoleSize(Stream output, int* rows, int* columns) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (output.kind != StreamKind::kHandle || !GetConsoleScreenBufferInfo(Handle(output), &info)) return false;
  *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  *columns = info.srWindow.Right - info.srWindow.Left + 1;
  return *rows > 0 && *columns > 0;
}

bool PrepareConsoleOutput(Stream output) {
  DWORD mode = 0;
  if (output.kind != StreamKind::kHandle || !GetConsoleMode(Handle(output), &mode)) return false;
  UseCodePage437();
  const bool vt = SetConsoleMode(Handle(output), mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) &&
                  GetConsoleMode(Handle(output), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  if (!vt && ClassicFor(Handle(output)) == nullptr) {
    SetConsoleMode(Handle(output), mode | ENABLE_PROCESSED_OUTPUT);
    ClassicConsole& slot = g_classic[g_classic[0].handle == nullptr ? 0 : 1];
    if (slot.handle == nullptr) slot.handle = Handle(output);
  }
  return false;
}

}  // namespace welk::platform
