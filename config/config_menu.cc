// The tool's run: start-up, the main menu and quitting.
#include <limits>

#include "store/errors.h"
#include "store/files.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "config/config_tool.h"

namespace welk {
namespace {

// New files of replacements killed before their rename, in the module's and
// LORD's directories; nodes may play meanwhile, so only those an hour old.
void RemoveStrays(const ConfigTool& tool) {
  RemoveStrayReplacements(tool.module_dir, kStrayReplacementAge);
  const std::string host_dir = WithSeparator(tool.config.host_dir);
  if (!host_dir.empty() && host_dir != tool.module_dir) RemoveStrayReplacements(host_dir, kStrayReplacementAge);
}

}  // namespace

void StartTool(ConfigTool& tool) {
  const std::string file = ConfigFile(tool.module_dir);
  if (FileExists(file)) {
    tool.config = ReadRecord<ConfigRecord>(file, 0);
    RemoveStrays(tool);
    return;
  }
  tool.config = ConfigRecord{};
  tool.config.host_dir = tool.module_dir;
  tool.config.data_version = 0;
  tool.config.max_house_level = kDefaultMaxHouseLevel;
  WriteConfig(tool, tool.module_dir);
}

void ReadVersion(ConfigTool& tool) {
  const std::string file = JoinPath(tool.module_dir, "wversion.dat");
  if (!FileExists(file)) {
    tool.version_text = "pre 1.7 or new Install";
    return;
  }
  const auto line = ReadFirstLine(file);
  if (!line) WELK_RAISE(kErrFileNotFound, "read " + file);
  tool.version_text = *line;
  const int64_t version = ParseDecimal(*line);
  const bool fits = version >= std::numeric_limits<int16_t>::min() &&
                    version <= std::numeric_limits<int16_t>::max();
  tool.config.data_version = fits ? static_cast<int16_t>(version) : 0;
}

namespace {

void DrawMenu(ConfigTool& tool) {
  Env& env = tool.env;
  env.LocalClearScreen();
  WriteLocalLine(env);
  WriteLocalLine(env);
  WriteLocalLine(env, "       `%***** `0LORD Welkmore `2Configuration `%*****");
  WriteLocalLine(env);
  WriteLocalLine(env, "`0Version ID #: `2" + tool.version_text);
  WriteLocalLine(env);
  WriteLocalLine(env, "            `0(`$1`0) `2Upgrade `0Welkmore to v2.00");
  WriteLocalLine(env, "            `0(`$2`0) `2Install `0Welkmore fresh");
  WriteLocalLine(env, "            `0(`$3`0) `2Uninstall `0Welkmore");
  WriteLocalLine(env, "            `0(`$5`0) `2Options");
  WriteLocalLine(env, "            `0(`$6`0) `2Player Editor");
  WriteLocalLine(env, "            `0(`$7`0) `2House Editor");
  WriteLocalLine(env, "            `0(`48`0) `4Reset `2Welkmore");
  WriteLocalLine(env, "            `0(`49`0) `4Reset `2Welkmore Users Only");
  WriteLocalLine(env);
  WriteLocalLine(env, "            `0(`%Q`0)`2uit Configuration");
  WriteLocalLine(env);
  WriteLocal(env, "`2What is your choice? [`5Q`2]:`% ");
}

// One pass of the menu; false once the sysop quits.
bool MenuPass(ConfigTool& tool) {
  Env& env = tool.env;
  ReadVersion(tool);
  DrawMenu(tool);
  const char key = env.LocalReadKey();
  WriteLocalLine(env);
  switch (key) {
    case '1': UpgradeModule(tool); break;
    case '2': InstallDialogue(tool); break;
    case '3': UninstallModule(tool); break;
    case '5': OptionsScreen(tool); break;
    case '6': PlayerEditor(tool); break;
    case '7':
      if (tool.config.data_version == kCurrentDataVersion) {
        HouseEditor(tool);
      } else {
        WriteLocalLine(env, "`2This will only work with v2.0 or higher (due to new routines). Please");
        WriteLocalLine(env, "upgrade to v2.0 before you use this.  Thanks!");
        LocalMorePause(env);
      }
      break;
    case '8': ResetEverything(tool); break;
    case '9': ResetUsersOnly(tool); break;
    case '4': break;
    default: return false;
  }
  return true;
}

}  // namespace

std::string ConfigFile(const std::string& dir) { return JoinPath(dir, "welkmo.dat"); }

void WriteConfig(const ConfigTool& tool, const std::string& dir) {
  CreateRecordFile<ConfigRecord>(ConfigFile(dir), {tool.config});
}

int ConfigMenu(Env& env, const std::string& module_dir) {
  ConfigTool tool{env, WithSeparator(module_dir), {}, {}, {}, true};
  try {
    try {
      StartTool(tool);
      while (MenuPass(tool)) {
      }
      WriteLocalLine(env);
      WriteLocalLine(env, "`2Thank you for using `0LORD Welkmore's `2configuration.");
      WriteConfig(tool, tool.module_dir);
    } catch (const ProgramEnd&) {
      // End of input or a stop from outside: keep the sysop's changes as
      // quitting would. The tool's own refusals clear the flag first.
      if (tool.write_back_on_end) WriteConfig(tool, tool.module_dir);
    }
  } catch (const InternalError& error) {
    env.LocalWrite("Run-time error " + Num(error.error_number) + ": " + ErrorDescription(error) + "\r\n");
    return 1;
  } catch (const std::exception& failure) {
    // The library's own failures (a stream reading a directory throws) are
    // I/O errors too; uncaught they would abort the tool.
    env.LocalWrite("Run-time error " + Num(kErrAccessDenied) + ": " + ShownText(failure.what()) + "\r\n");
    return 1;
  }
  return 0;
}

}  // namespace welk
