// welkmo: the Welkmore module LORD starts for one caller on one node.
#include <memory>
#include <string>
#include <vector>

#include "common/env.h"
#include "game/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The Env outlives the run: its destruction is the door kit's shutdown,
  // after the write-back.
  std::unique_ptr<welk::Env> env = welk::NewPlatformEnv();
  return welk::RunGame(args, *env);
}
