// Key 2: hooking the module into LORD with fresh data files.
#include <algorithm>

#include "store/files.h"
#include "store/mail.h"
#include "kit/text.h"
#include "config/config_tool.h"
#include "config/module_list.h"

namespace welk {
namespace {

// The reserved part of the configuration record: two string[255] and a byte.
constexpr size_t kReservedBegin = 256;
constexpr size_t kReservedEnd = 769;

}  // namespace

// The module usually sits inside LORD's directory (C:\LORD\WELKMO ->
// C:\LORD). A module directory at a drive's root offers the root itself
// ("C:\"), not the drive-relative "C:".
std::string DefaultHostDirectory(const std::string& module_dir) {
  const std::string shown = ShownDirectory(module_dir);
  const size_t last = shown.rfind(kPathSeparator);
  if (last == std::string::npos) return shown;
  if (last == 0 || (kPathSeparator == '\\' && last == 2 && shown[1] == ':')) return shown.substr(0, last + 1);
  return shown.substr(0, last);
}

void InstallDialogue(ConfigTool& tool) {
  const std::string host = AskDirectory(tool, "`2Please Enter path to LORD ",
                                        DefaultHostDirectory(tool.module_dir),
                                        std::string(kModuleListFile));
  InstallModule(tool, host);
}

InstallOutcome InstallInto(ConfigTool& tool, const std::string& host_path) {
  if (!FileExists(JoinPath(host_path, "lognow.txt"))) return InstallOutcome::kNoLord;

  const std::string list_file = JoinPath(host_path, std::string(kModuleListFile));
  std::vector<ModuleListLine> lines = ReadModuleList(list_file);
  if (FindModuleLine(lines, GameFileName(tool.module_dir)) >= 0) return InstallOutcome::kAlreadyInstalled;
  // A last line without an end would run into the command line.
  if (!lines.empty() && lines.back().end.empty()) lines.back().end = "\r\n";
  lines.push_back({GameCommandLine(tool.module_dir), "\r\n"});
  lines.push_back({std::string(kModuleName), "\r\n"});
  WriteModuleList(list_file, lines);

  ConfigRecord& config = tool.config;
  config.host_dir = host_path;
  std::fill(config.raw.begin() + kReservedBegin, config.raw.begin() + kReservedEnd, 0);
  config.data_version = kCurrentDataVersion;
  config.max_house_level = kDefaultMaxHouseLevel;
  WriteConfig(tool, tool.module_dir);

  DeleteIfExists(JoinPath(tool.module_dir, "WPLAYER.DAT"));
  DeleteIfExists(JoinPath(tool.module_dir, "HOUSES.DAT"));
  ResetUsers(tool);
  CreateHouseTypes(tool, tool.module_dir);
  WriteTextLines(JoinPath(tool.module_dir, "wversion.dat"), {Num(kCurrentDataVersion)});
  AppendNews(WithSeparator(config.host_dir), kNewsInstalled1, kNewsInstalled2);
  return InstallOutcome::kInstalled;
}

void InstallModule(ConfigTool& tool, const std::string& host_path) {
  Env& env = tool.env;
  switch (InstallInto(tool, host_path)) {
    case InstallOutcome::kNoLord:
      WriteLocalLine(env, "`2LORD is not installed!  (or LogNow.TXT does not exist).  Please install");
      WriteLocalLine(env, "LORD before attempting to install Welkmore. (or create a LogNow.txt in your");
      WriteLocalLine(env, "LORD directory).");
      tool.write_back_on_end = false;
      throw ProgramEnd{0};
    case InstallOutcome::kAlreadyInstalled:
      return;
    case InstallOutcome::kInstalled:
      WriteLocalLine(env);
      WriteLocalLine(env, "`%Installed!");
      WriteLocalLine(env);
      LocalMorePause(env);
      return;
  }
}

}  // namespace welk
