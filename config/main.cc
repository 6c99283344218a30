// WelCfg: the sysop's configuration tool, run by hand in the module's
// directory.
#include "common/env.h"
#include "common/files.h"
#include "config/config_tool.h"

int main() {
  auto env = welk::NewPlatformEnv();
  return welk::ConfigMenu(*env, welk::ProgramDirectory());
}
