// WelCfg, the sysop's tool: install, uninstall, upgrade, options, editors and
// resets of Welkmore's data files.
//
// The tool runs on the BBS machine's local console. Its record editors store
// under the files' locks while nodes play (record_editor.h); the resets, the
// upgrade and the installer rewrite whole files and need every node idle.
// It holds the module's configuration record in memory and writes it back on
// quitting, on installation, on an upgrade and after a reset.
#ifndef WELKMORE_CONFIG_CONFIG_TOOL_H_
#define WELKMORE_CONFIG_CONFIG_TOOL_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/env.h"
#include "store/records.h"

namespace welk {

// The data version this tool writes.
inline constexpr int16_t kCurrentDataVersion = 20;
inline constexpr int16_t kDefaultMaxHouseLevel = 6;

struct ConfigTool {
  Env& env;
  std::string module_dir;    // the tool's own directory, ends with the separator
  ConfigRecord config;       // the in-memory configuration
  std::string version_text;  // the version shown on the main menu
  std::string upgrade_dir;   // the directory typed during an upgrade; "" before
  // Cleared by the ends that must leave "welkmo.dat" as it is on disk.
  bool write_back_on_end = true;
};

// The whole run: start-up, main menu, quitting. `module_dir` is the directory
// of the module's data files (the tool's own directory in a real run). Returns
// the exit code: 0 for every end the tool decides (end of input included), 1
// after an internal error, which is reported on the console.
int ConfigMenu(Env& env, const std::string& module_dir);

// The tool's start-up: reads "welkmo.dat" of the module directory, or
// creates it with a fresh record when it is missing.
void StartTool(ConfigTool& tool);
// Takes the data version from "wversion.dat" when it is there (the main
// menu does so on every pass).
void ReadVersion(ConfigTool& tool);

// The tool's command line (WelCfg COMMAND ...), for scripts: each command
// does what its menu key does, through the same functions, without a
// question or a pause, and writes one line of what it did to `out` or of
// why it could not to `err`. Returns the exit code (kCommand*).
inline constexpr int kCommandDone = 0;
inline constexpr int kCommandFailed = 1;     // a file could not be read or written
inline constexpr int kCommandUsage = 2;      // an unknown command, option or value
inline constexpr int kCommandRefused = 3;    // the data or LORD's directory do not allow it
inline constexpr int kCommandUnconfirmed = 4;  // a reset without --yes
int ConfigCommand(Env& env, const std::string& module_dir, const std::vector<std::string>& args,
                  std::string* out, std::string* err);

// "welkmo.dat" of `dir`, and writing the in-memory record there.
std::string ConfigFile(const std::string& dir);
void WriteConfig(const ConfigTool& tool, const std::string& dir);

// The LORD directory the installation offers: the module directory's
// parent, where the module usually sits.
std::string DefaultHostDirectory(const std::string& module_dir);
// Key 2: asks for LORD's directory until it holds "3rdparty.dat", then
// InstallModule.
void InstallDialogue(ConfigTool& tool);

enum class InstallOutcome { kNoLord, kAlreadyInstalled, kInstalled };
// Hooks the module into LORD at `host_path` (ending with the separator) and
// writes fresh data files: nothing happens without LORD's "lognow.txt"
// there (kNoLord) or when LORD's module list already names the module.
InstallOutcome InstallInto(ConfigTool& tool, const std::string& host_path);
// InstallInto with the menu's texts and pause; without LORD the program ends.
void InstallModule(ConfigTool& tool, const std::string& host_path);

enum class UninstallOutcome { kNoModuleList, kNotInstalled, kUninstalled };
// Unhooks the module from the LORD directory "welkmo.dat" names (put into
// `*host_dir`) and deletes its data files; nothing happens when that
// directory has no module list or the list does not name the module.
UninstallOutcome UninstallFrom(ConfigTool& tool, std::string* host_dir);
// Key 3: UninstallFrom with the menu's texts; a refusal ends the program.
void UninstallModule(ConfigTool& tool);

// Key 1: upgrades the data of versions 1.7 and 1.8.
void UpgradeModule(ConfigTool& tool);
// The data versions an upgrade converts: the 1.7 and 1.8 series.
bool UpgradableVersion(int16_t version);
// What the upgrade does with the residents: start them over, convert them
// (the default) or leave the old file.
enum class UsersAnswer { kReset, kConvert, kKeep };
struct UpgradeDone {
  bool fresh_houses = false;  // "houses.dat" was written fresh
  size_t added = 0;           // new house types put into an old "houses.dat"
};
// The upgrade's writes, every answer given: the residents of `upgrade_dir`
// as answered, the house types, then the version.
UpgradeDone UpgradeData(ConfigTool& tool, UsersAnswer answer);

// The 26 built-in house types of a fresh "houses.dat".
std::vector<HouseType> BuiltInHouseTypes();
// The two types an upgrade adds to an old "houses.dat": "Shack" and "The
// Quellbrine Pad", without additions.
std::vector<HouseType> UpgradeHouseTypes();
// Writes a fresh "houses.dat" into `dir` (the upgrade's directory during an
// upgrade, the module directory otherwise).
void CreateHouseTypes(ConfigTool& tool, const std::string& dir);

void OptionsScreen(ConfigTool& tool);
// The maximum level to stay in a house: 1 to 13. Sets it and returns true
// when `level` is one of them; anything else leaves it and returns false.
inline constexpr int kLowestMaxHouseLevel = 1;
inline constexpr int kHighestMaxHouseLevel = 13;
bool SetMaxHouseLevel(ConfigRecord& config, int64_t level);
void PlayerEditor(ConfigTool& tool);
void HouseEditor(ConfigTool& tool);

// A fresh "wplayer.dat" of 150 empty residents in the module directory.
void ResetUsers(ConfigTool& tool);
// Keeps the old "wplayer.dat" of `dir` as "wplayer.bak" before a reset of
// the upgrade replaces it; FindOriginal's refusals apply.
void KeepOldResidents(const std::string& dir);

// A file the upgrade changes, as it was before the upgrade: `bytes`, and
// whether they already lie in the backup.
struct KeptOriginal {
  std::vector<uint8_t> bytes;
  bool in_backup = false;
};
// What the upgrade may have made of a file from its original.
using UpgradeResults =
    std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>& original)>;
// The original of `file`: without `backup`, `file` itself (nullopt when it
// is missing); with one, the backup, as long as `file` is what an upgrade
// interrupted after the backup left (missing, the backup's copy or one of
// `results`). Any other backup was not left by the upgrade and is in the way
// (error 5), so nothing of the sysop's is overwritten. Reads only.
std::optional<KeptOriginal> FindOriginal(const std::string& file, const std::string& backup,
                                         const UpgradeResults& results);
// Writes the original into `backup` (a whole new file) unless it is there.
void KeepBackup(const KeptOriginal& original, const std::string& backup);

// A file the upgrade replaces, worked out before anything is written.
struct UpgradedFile {
  std::string path;
  std::string backup;
  KeptOriginal original;
  std::vector<uint8_t> bytes;  // the new contents
};
// Keeps the backup, then replaces the file (each a whole new file).
void WriteUpgradedFile(const UpgradedFile& file);
// "wplayer.dat" of `dir` converted from the 87-byte records of 1.7 and 1.8,
// kept as "wplayer.bak"; after an interrupted upgrade the backup is what is
// converted. Reads only; raises when the file is missing (2), holds fewer
// than 150 old records (100) or a backup is in the way (5).
UpgradedFile ConvertedUsers(const std::string& dir);
// Keys 8 and 9 after the Y: a fresh "wplayer.dat", and with
// `house_types_too` a fresh "houses.dat"; the day LORD was last seen is
// cleared and the configuration written.
void ResetData(ConfigTool& tool, bool house_types_too);
// Keys 8 and 9.
void ResetEverything(ConfigTool& tool);
void ResetUsersOnly(ConfigTool& tool);

// Asks for a directory until the answer holds `required_file`: the prompt
// `question` + "`0(`$" + `default_shown` + "`0)`2:`% ", an empty answer meaning
// `default_shown`; then "`2Path is ... " and "`0VERIFIED!" or "`4INVALID.", each
// with a pause. Returns the directory with a separator at its end.
std::string AskDirectory(ConfigTool& tool, const std::string& question,
                         const std::string& default_shown, const std::string& required_file);

// A directory as the path questions show it: without its final separator
// (a root stays whole).
std::string ShownDirectory(const std::string& dir);

// Reads a Y/N answer key: `yes_default` false means anything but Y (either
// case) is N, true means anything but N is Y. The letter is echoed as a line.
bool AskYesNo(ConfigTool& tool, bool yes_default);

// A line written after moving the cursor to (column, row).
void WriteLocalLineAt(Env& env, int column, int row, const std::string& text);

// The editors' number entry: a typed line read as a decimal number, 0 when
// it is none or does not fit the field (16 or 32 bits).
int16_t ReadNumber16(Env& env);
int32_t ReadNumber32(Env& env);

// A flag that is 0 becomes 1, any other value 0.
inline void Toggle(uint8_t& flag) { flag = flag == 0 ? 1 : 0; }

// Why `dir` cannot be the directory a path question asks for, or nullopt:
// it must hold `required_file`, have no control character and fit the
// configuration's 255 characters.
std::optional<std::string> DirectoryProblem(const std::string& dir, const std::string& required_file);

// A typed line cut to `max_length` characters, with control characters
// dropped: a name is shown to callers and must not carry terminal controls.
std::string TypedText(const std::string& line, size_t max_length);

}  // namespace welk

#endif  // WELKMORE_CONFIG_CONFIG_TOOL_H_
