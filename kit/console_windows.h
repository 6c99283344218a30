// The console half of the Windows layer under the door kit
// (console_windows.cc): the sysop's console window as the kit needs it. Its
// keys come as the bytes an ANSI terminal sends; its output takes the kit's
// ANSI sequences, as virtual-terminal sequences where the console offers
// them and through the classic console calls otherwise; code page 437 in
// and out while the door runs. For platform_windows.cc only.
#ifndef WELKMORE_KIT_CONSOLE_WINDOWS_H_
#define WELKMORE_KIT_CONSOLE_WINDOWS_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstddef>

#include "kit/platform.h"

namespace welk::platform {

// The HANDLE a kHandle stream holds.
inline HANDLE Handle(Stream stream) { return reinterpret_cast<HANDLE>(stream.handle); }

// Reads the console `input` as ReadSome does: when raw its keys, when cooked
// one typed line with the console's own echo. `stop_event` ends a wait; a
// change of the window's size sets *resized.
long ReadConsoleBytes(HANDLE input, char* buffer, size_t size, int timeout_millis, HANDLE stop_event,
                      std::atomic<bool>* resized);

// Writes to `output` through the classic console calls when it is a console
// without virtual-terminal sequences (true, all of `size` taken); false for
// any other handle.
bool WriteThroughConsoleCalls(HANDLE output, const char* data, size_t size);

}  // namespace welk::platform

#endif  // WELKMORE_KIT_CONSOLE_WINDOWS_H_
