// Key 3: removing the module from LORD and deleting its data files.
#include "store/files.h"
#include "store/mail.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "config/config_tool.h"
#include "config/module_list.h"

namespace welk {

UninstallOutcome UninstallFrom(ConfigTool& tool, std::string* host_dir) {
  // The record on disk names LORD's directory; the one in memory stays as it
  // is and is written again on quitting.
  *host_dir = WithSeparator(ReadRecord<ConfigRecord>(ConfigFile(tool.module_dir), 0).host_dir);
  const std::string list_file = JoinPath(*host_dir, std::string(kModuleListFile));
  // Before the first install the record names the tool's own directory,
  // which holds no module list: nothing was installed there, which is no
  // I/O error. A list that exists but cannot be read still is one.
  if (!FileExists(list_file)) return UninstallOutcome::kNoModuleList;
  std::vector<ModuleListLine> lines = ReadModuleList(list_file);
  const int found = FindModuleLine(lines, GameFileName(tool.module_dir));
  if (found < 0) return UninstallOutcome::kNotInstalled;
  // The command line and the name line after it.
  const auto first = lines.begin() + found;
  lines.erase(first, found + 1 < static_cast<int>(lines.size()) ? first + 2 : first + 1);
  WriteModuleList(list_file, lines);

  for (const char* name : {"welkmo.dat", "wplayer.dat", "wtime.dat", "wversion.dat", "houses.dat"}) {
    DeleteIfExists(JoinPath(tool.module_dir, name));
  }
  // No node plays during an uninstall: every stray of the module's files goes.
  RemoveStrayReplacements(tool.module_dir, 0);
  AppendNews(*host_dir, kNewsUninstalled1, kNewsUninstalled2);
  return UninstallOutcome::kUninstalled;
}

void UninstallModule(ConfigTool& tool) {
  Env& env = tool.env;
  std::string host_dir;
  switch (UninstallFrom(tool, &host_dir)) {
    case UninstallOutcome::kNoModuleList:
      env.LocalWrite("LORD Welkmore has not been installed!\r\n");
      env.LocalWrite("There is no LORD module list (3rdparty.dat) in " + ShownDirectory(host_dir) +
                     ", the LORD directory this tool knows.\r\n"
                     "Run WelCfg again and press 2 to install Welkmore into your LORD directory.\r\n");
      tool.write_back_on_end = false;
      throw ProgramEnd{0};
    case UninstallOutcome::kNotInstalled:
      env.LocalWrite("LORD Welkmore has not been installed!\r\n");
      tool.write_back_on_end = false;
      throw ProgramEnd{0};
    case UninstallOutcome::kUninstalled:
      WriteLocalLine(env, "`%Uninstalled!");
      LocalMorePause(env);
      return;
  }
}

}  // namespace welk
