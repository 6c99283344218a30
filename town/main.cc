// welkmo: the Welkmore module LORD starts for one caller on one node.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/env.h"
#include "game/run.h"
#include "town/town.h"

// The game's own name carries the version the build and the packages give.
static_assert(welk::kProgramName.ends_with(" v" WELK_VERSION));

int main(int argc, char** argv) {
  // Before anything else: --version reads and writes no file and starts no
  // door kit, so a sysop can ask it anywhere.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%.*s\n", static_cast<int>(welk::kProgramName.size()), welk::kProgramName.data());
    return 0;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The Env outlives the run: its destruction is the door kit's shutdown,
  // after the write-back.
  std::unique_ptr<welk::Env> env = welk::NewPlatformEnv();
  return welk::RunGame(args, *env, welk::kTownDoors);
}
