// WelCfg: the sysop's configuration tool, run by hand in the module's
// directory.
#include <cstdio>
#include <string_view>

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
  return welk::ConfigMenu(*env, welk::ProgramDirectory());
}
