// A small door for the kit's tests and benchmark.
//
// Run as "kit_test_door NODE" in a LORD-like directory: starts the kit with
// "node" + NODE + ".dat", shows a small colour screen and then answers keys:
// 'q' ends, 's' shows the screen again, 'l' reads a line with the line
// editor, 'z' sleeps briefly, 'w' sleeps twenty times like a lock wait,
// 'm' shows the minutes left; any other key is echoed as its code. A start
// the kit refuses is shown as the game shows it. On the way out it reports
// on stderr its exit code, the keys it read and the write calls that went
// anywhere but stderr.
// Run as "kit_test_door console" it uses only the local side, as the
// configuration tool does: a colour, a clear and a cursor move, then each
// local key's code; 'l' reads a line of at most 5 characters.
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kit/env.h"
#include "kit/text.h"

namespace {

long g_writes = 0;

void ShowScreen(welk::Env& env) {
  env.KitClearScreen();
  env.KitSetColour(10);
  env.KitWrite("Welcome");
  env.KitSetColour(4);
  env.KitWrite(" \xb0\xff");
  welk::KitWriteLine(env);
}

int Console(long* keys) {
  auto env = welk::NewPlatformEnv();
  try {
    env->LocalSetColour(12);
    env->LocalClearScreen();
    env->LocalGotoXY(5, 3);
    env->LocalWrite("ready\r\n");
    while (true) {
      const char key = env->LocalReadKey();
      ++*keys;
      if (key == 'l') {
        welk::WriteLocalLine(*env, "line [" + env->LocalReadLine(5) + "]");
      } else {
        welk::WriteLocalLine(*env, "key " + welk::Num(static_cast<unsigned char>(key)));
      }
    }
  } catch (const welk::ProgramEnd& end) {
    return end.exit_code;
  }
}

int Visit(const std::string& node, long* keys) {
  auto env = welk::NewPlatformEnv();
  try {
    env->KitStart("node" + node + ".dat");
    welk::KitSettings settings;
    settings.node = std::stoi(node);
    settings.time_limit_notice = "**** TIMEOUT ****";
    settings.program_name = "Kit Test Door";
    settings.caller_name = "Tester";
    env->ApplyKitSettings(settings);
    ShowScreen(*env);
    while (true) {
      const char key = env->KitReadKey();
      ++*keys;
      if (key == 'q') break;
      if (key == 's') {
        ShowScreen(*env);
      } else if (key == 'l') {
        const std::string line = welk::KitReadLine(*env);
        welk::KitWriteLine(*env, "line [" + line + "]");
      } else if (key == 'z') {
        env->SleepMillis(50);
        welk::KitWriteLine(*env, "slept");
      } else if (key == 'w') {
        // Waits like a lock poll through a second, with marks on stderr.
        std::fprintf(stderr, "waiting\n");
        for (int i = 0; i < 20; ++i) env->SleepMillis(50);
        std::fprintf(stderr, "waited\n");
        welk::KitWriteLine(*env, "waited");
      } else if (key == 'm') {
        welk::KitWriteLine(*env, "minutes " + welk::Num(env->MinutesLeft()));
      } else {
        welk::KitWriteLine(*env, "key " + welk::Num(static_cast<unsigned char>(key)));
      }
    }
  } catch (const welk::KitRefusal& refusal) {
    env->BeginRefusal();
    welk::WriteLocalLine(*env, refusal.line);
    env->EndRefusal();
  } catch (const welk::ProgramEnd& end) {
    return end.exit_code;
  }
  return 0;
}

}  // namespace

// Counts the kit's writes to the caller (and the console, in local mode).
extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (fd != STDERR_FILENO) ++g_writes;
  return syscall(SYS_write, fd, data, size);
}

extern "C" ssize_t send(int fd, const void* data, size_t size, int flags) {
  ++g_writes;
  return syscall(SYS_sendto, fd, data, size, flags, nullptr, 0);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  long keys = 0;
  const int code = argv[1] == std::string("console") ? Console(&keys) : Visit(argv[1], &keys);
  std::fprintf(stderr, "door: exit=%d keys=%ld writes=%ld\n", code, keys, g_writes);
  return code;
}
