// WelCfg: the sysop's configuration tool, run by hand in the module's
// directory: without arguments the menu, with a command the command line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kit/env.h"
#include "store/files.h"
#include "config/config_tool.h"

int main(int argc, char** argv) {
  // Before anything else: --version reads and writes no file (a run creates
  // "welkmo.dat" beside the program at once).
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("LORD Welkmore Configuration v%s\n", WELK_VERSION);
    return 0;
  }
  auto env = welk::NewPlatformEnv();
  if (argc == 1) return welk::ConfigMenu(*env, welk::ProgramDirectory());
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string out;
  std::string err;
  const int code = welk::ConfigCommand(*env, welk::ProgramDirectory(), args, &out, &err);
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return code;
}
