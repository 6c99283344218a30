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

// "welkmo.dat" of `dir`, and writing the in-memory record there.
std::string ConfigFile(const std::string& dir);
void WriteConfig(const ConfigTool& tool, const std::string& dir);

// Key 2: asks for LORD's directory until it holds "3rdparty.dat", then
// InstallModule.
void InstallDialogue(ConfigTool& tool);
// Hooks the module into LORD at `host_path` (ending with the separator) and
// writes fresh data files.
void InstallModule(ConfigTool& tool, const std::string& host_path);
// Key 3: unhooks the module and deletes its data files.
void UninstallModule(ConfigTool& tool);
// Key 1: upgrades the data of versions 1.7 and 1.8.
void UpgradeModule(ConfigTool& tool);

// The 26 built-in house types of a fresh "houses.dat".
std::vector<HouseType> BuiltInHouseTypes();
// The two types an upgrade adds to an old "houses.dat": "Shack" and "The
// Quellbrine Pad", without additions.
std::vector<HouseType> UpgradeHouseTypes();
// Writes a fresh "houses.dat" into `dir` (the upgrade's directory during an
// upgrade, the module directory otherwise).
void CreateHouseTypes(ConfigTool& tool, const std::string& dir);

void OptionsScreen(ConfigTool& tool);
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

// A typed line cut to `max_length` characters, with control characters
// dropped: a name is shown to callers and must not carry terminal controls.
std::string TypedText(const std::string& line, size_t max_length);

}  // namespace welk

#endif  // WELKMORE_CONFIG_CONFIG_TOOL_H_
