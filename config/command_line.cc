// WelCfg's command line: the menu's work for scripts, one line of output
// per command and an exit code that says how it went.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "store/errors.h"
#include "store/files.h"
#include "kit/text.h"
#include "game/bulletins.h"
#include "config/config_tool.h"

namespace welk {
namespace {

// Written out by hand, so the option names, value ranges and exit codes have to be kept in step
// with SetOption, Reset and the codes the commands return.
constexpr char kHelp[] =
    "WelCfg: the sysop's tool of LORD Welkmore. Without a command it opens the menu.\n"
    "\n"
    "  install [LORD_DIR]   hook the module into LORD (default: the directory above\n"
    "                       this one) and write fresh data files\n"
    "  uninstall            unhook the module and delete its data files\n"
    "  upgrade              upgrade the data of versions 1.7 and 1.8 in this directory\n"
    "                       (the residents are converted)\n"
    "  options              show the options\n"
    "  options NAME VALUE   set one: cheats_on yes|no, track_crimes yes|no,\n"
    "                       max_house_level 1-13, bulletins on|off,\n"
    "                       bulletin_dir DIR (an existing absolute directory;\n"
    "                       \"\" for this directory)\n"
    "  reset --yes          start residents and house types over\n"
    "  reset --users-only --yes   start the residents over\n"
    "  bulletins            write the town's bulletins now\n"
    "  --help, --version\n"
    "\n"
    "Exit codes: 0 done, 1 a file could not be read or written, 2 unknown command,\n"
    "option or value, 3 refused (no LORD there, not installed, nothing to upgrade\n"
    "from, bulletins switched off), 4 a reset without --yes.\n";

// The tool's Env for a command: the real one's clock and waits, no console.
// The menu's texts and pauses are the menu's; a command writes its own one
// line, and nothing it calls may wait for a key.
class QuietEnv : public Env {
 public:
  // Holds only a reference, so the inner Env must outlive this object.
  explicit QuietEnv(Env& inner) : inner_(inner) {}
  void LocalWrite(std::string_view) override {}
  int64_t NowMillis() override { return inner_.NowMillis(); }
  void SleepMillis(int millis) override { inner_.SleepMillis(millis); }
  void CheckEndWhileWaiting() override { inner_.CheckEndWhileWaiting(); }
  void KitStart(const std::string&) override {}
  void ApplyKitSettings(const KitSettings&) override {}
  int MinutesLeft() override { return -1; }
  std::optional<std::vector<std::string>> KitInfoLines() override { return std::nullopt; }
  void KitWrite(std::string_view) override {}
  void KitSetColour(int) override {}
  void KitClearScreen() override {}
  // With no console there is no key to wait for. Throwing unwinds the whole command, and
  // ConfigCommand reports it as stopped instead of hanging a script; the two local reads below do
  // the same.
  char KitReadKey() override { throw ProgramEnd{0}; }
  bool KitBurstWaiting() override { return false; }
  void LocalSetColour(int) override {}
  void LocalClearScreen() override {}
  void LocalGotoXY(int, int) override {}
  char LocalReadKey() override { throw ProgramEnd{0}; }
  std::string LocalReadLine(int) override { throw ProgramEnd{0}; }
  LocalTime Now() override { return inner_.Now(); }
  int Random(int n) override { return inner_.Random(n); }
  void SystemLog(const std::string& line) override { inner_.SystemLog(line); }

 private:
  Env& inner_;
};

// What a command hands back: the exit code, and the text without its newline. ConfigCommand picks
// the output stream from the code, so commands never print by themselves.
struct Result {
  int code;
  std::string line;
};

Result Done(std::string line) { return {kCommandDone, std::move(line)}; }

// LORD's directory from the command line: an existing directory holding
// LORD's module list, stored as an absolute path.
std::optional<std::string> HostDirectory(const std::string& given, std::string* problem) {
  std::error_code error;
  // The overload taking an error code makes a failed lookup count as no directory instead of
  // throwing. `problem` is filled in only on the paths that return nothing.
  if (given.empty() || !std::filesystem::is_directory(given, error)) {
    *problem = '"';  // appended, not "..." + text: g++ 12's -Wrestrict fault at -O3
    *problem += ShownText(given);
    *problem += "\" is no existing directory";
    return std::nullopt;
  }
  // Resolved against the current directory and tidied, so what gets stored does not depend on
  // where later runs start: `../lord` given in /bbs/welk becomes /bbs/lord/.
  const std::string dir = WithSeparator(std::filesystem::absolute(given, error).lexically_normal().string());
  if (const auto why = DirectoryProblem(dir, "3rdparty.dat")) {
    *problem = ShownText(*why) + ": no LORD there";
    return std::nullopt;
  }
  return dir;
}

Result Install(ConfigTool& tool, const std::vector<std::string>& args) {
  // args[0] is the command itself, so a size of 2 means one directory was given.
  if (args.size() > 2) return {kCommandUsage, "install takes one LORD directory"};
  const std::string given = args.size() == 2 ? args[1] : DefaultHostDirectory(tool.module_dir);
  std::string problem;
  const std::optional<std::string> host = HostDirectory(given, &problem);
  if (!host) return {kCommandRefused, "not installed: " + problem};
  const std::string shown = ShownText(ShownDirectory(*host));
  switch (InstallInto(tool, *host)) {
    case InstallOutcome::kNoLord:
      return {kCommandRefused, "not installed: " + shown + " holds no lognow.txt, so LORD is not installed there"};
    case InstallOutcome::kAlreadyInstalled:
      // Reported as done, not refused, so a script can repeat the install without handling an
      // error.
      return Done("Welkmore is already installed in " + shown + "; nothing changed");
    case InstallOutcome::kInstalled:
      break;
  }
  return Done("Installed Welkmore into " + shown + " with fresh data files in " +
              ShownText(ShownDirectory(tool.module_dir)));
}

Result Uninstall(ConfigTool& tool) {
  std::string host;
  // UninstallFrom reports the directory it looked in through `host`, and the messages for all
  // three outcomes use it.
  switch (UninstallFrom(tool, &host)) {
    case UninstallOutcome::kNoModuleList:
      return {kCommandRefused, "not uninstalled: Welkmore has not been installed (no 3rdparty.dat in " +
                                   ShownText(ShownDirectory(host)) + ")"};
    case UninstallOutcome::kNotInstalled:
      return {kCommandRefused, "not uninstalled: Welkmore has not been installed (3rdparty.dat in " +
                                   ShownText(ShownDirectory(host)) + " does not name it)"};
    case UninstallOutcome::kUninstalled:
      break;
  }
  return Done("Uninstalled Welkmore from " + ShownText(ShownDirectory(host)) + " and deleted its data files");
}

Result Upgrade(ConfigTool& tool) {
  // When wversion.dat exists, its number replaces the data_version that StartTool loaded; without
  // that file the loaded one stands.
  ReadVersion(tool);
  // Copied by value before UpgradeData runs, so the closing line can still name the version the
  // data started from.
  const int16_t version = tool.config.data_version;
  if (version == kCurrentDataVersion) return Done("The data is version 20 already; nothing to upgrade");
  if (!UpgradableVersion(version)) {
    return {kCommandRefused, "not upgraded: data version " + Num(version) +
                                 " is none of 1.7 or 1.8; uninstall and install anew"};
  }
  // A command always upgrades in place, and the choice about residents is fixed to conversion, as
  // there is nobody to ask.
  tool.upgrade_dir = tool.module_dir;
  const UpgradeDone done = UpgradeData(tool, UsersAnswer::kConvert);
  std::string houses = done.fresh_houses ? "fresh house types" : Num(static_cast<int64_t>(done.added)) + " house types added";
  return Done("Upgraded the data from version " + Num(version) + " to 20: residents converted, " + houses);
}

// A whole decimal number, all of `text`.
std::optional<int64_t> WholeDecimal(const std::string& text) {
  // Eighteen characters, sign included, always fit in 64 bits, so the parse at the end cannot
  // overflow. A lone sign, "12x" and " 5" are all turned down.
  if (text.empty() || text.size() > 18) return std::nullopt;
  size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (at == text.size()) return std::nullopt;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  return ParseDecimal(text);
}

// Matching is exact and case-sensitive, so "Yes" is no answer. Callers must test the optional
// itself before its value, because "no" gives an engaged optional holding 0.
std::optional<uint8_t> Flag(const std::string& value) {
  if (value == "yes" || value == "on") return 1;
  if (value == "no" || value == "off") return 0;
  return std::nullopt;
}

std::string YesNo(int flag) { return flag != 0 ? "yes" : "no"; }

Result ShowOptions(ConfigTool& tool) {
  std::string problem;
  const auto bulletins = ReadBulletinOptions(tool.module_dir, &problem);
  const ConfigRecord& config = tool.config;
  std::string line = "cheats_on=" + YesNo(config.cheats_on) + " track_crimes=" + YesNo(config.track_crimes) +
                     " max_house_level=" + Num(config.max_house_level);
  // The settings from the config record are still shown when the bulletin options cannot be read,
  // but the failure code sends the whole line to the error text.
  if (!bulletins) return {kCommandFailed, line + "; the bulletin options cannot be read: " + ShownText(problem)};
  return Done(line + " bulletins=" + (bulletins->enabled ? "on" : "off") +
              " bulletin_dir=" + ShownText(BulletinDirectory(tool.module_dir, *bulletins)));
}

// The first three options live in the config record, the two bulletin ones in a separate store. In
// each branch the value is checked before anything is written, so a rejected value leaves the
// files alone.
Result SetOption(ConfigTool& tool, const std::string& name, const std::string& value) {
  ConfigRecord& config = tool.config;
  if (name == "cheats_on" || name == "track_crimes") {
    const auto flag = Flag(value);
    if (!flag) return {kCommandUsage, name + " is yes or no, not \"" + ShownText(value) + "\""};
    (name == "cheats_on" ? config.cheats_on : config.track_crimes) = *flag;
    WriteConfig(tool, tool.module_dir);
    return Done("Set " + name + " to " + YesNo(*flag));
  }
  if (name == "max_house_level") {
    const std::optional<int64_t> level = WholeDecimal(value);
    // SetMaxHouseLevel runs only if the text was a whole number, and its false return covers a
    // level it does not accept.
    if (!level || !SetMaxHouseLevel(config, *level)) {
      return {kCommandUsage, "max_house_level is a whole number from 1 to 13, not \"" + ShownText(value) + "\""};
    }
    WriteConfig(tool, tool.module_dir);
    return Done("Set max_house_level to " + Num(config.max_house_level));
  }
  // Unknown names are turned away here, so the code below can treat everything other than
  // "bulletins" as bulletin_dir.
  if (name != "bulletins" && name != "bulletin_dir") {
    return {kCommandUsage, "no option is called \"" + ShownText(name) + "\" (see WelCfg --help)"};
  }
  std::string problem;
  // Both bulletin options are written back together, so the stored ones are read first; otherwise
  // setting one would reset the other.
  std::optional<BulletinOptions> options = ReadBulletinOptions(tool.module_dir, &problem);
  if (!options) return {kCommandFailed, "not set: " + ShownText(problem) + "; mend or delete that file"};
  if (name == "bulletins") {
    if (value != "on" && value != "off") return {kCommandUsage, "bulletins is on or off, not \"" + ShownText(value) + "\""};
    options->enabled = value == "on";
  } else {
    if (const auto why = BulletinDirProblem(value)) return {kCommandUsage, "bulletin_dir not set: " + ShownText(*why)};
    options->dir = value;
  }
  WriteBulletinOptions(tool.module_dir, *options);
  return Done("Set " + name + " to " + (name == "bulletins" ? value : ShownText(BulletinDirectory(tool.module_dir, *options))));
}

Result Reset(ConfigTool& tool, const std::vector<std::string>& args) {
  bool users_only = false;
  bool yes = false;
  // Starts behind the command name. The flags may come in any order, and repeating one changes
  // nothing.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--users-only") {
      users_only = true;
    } else if (args[i] == "--yes") {
      yes = true;
    } else {
      return {kCommandUsage, "reset takes --users-only and --yes, not \"" + ShownText(args[i]) + "\""};
    }
  }
  const std::string what = users_only ? "the residents" : "the residents and the house types";
  // Tested only after every argument has been read, so a misspelt flag is reported as a usage
  // error even when --yes is absent.
  if (!yes) return {kCommandUnconfirmed, "not reset: resetting " + what + " erases them; add --yes to do it"};
  // The second argument says whether the house types are reset along with the residents.
  ResetData(tool, !users_only);
  return Done("Reset " + what);
}

Result Bulletins(ConfigTool& tool) {
  std::string dir;
  const BulletinsWritten written =
      WriteBulletins(tool.env, WithSeparator(tool.config.host_dir), tool.module_dir, false, &dir);
  // Being switched off counts as a refusal, so a script can tell it from a successful write.
  if (written == BulletinsWritten::kSwitchedOff) {
    return {kCommandRefused, "no bulletins written: they are switched off (WelCfg options bulletins on)"};
  }
  return Done("Wrote the bulletins into " + ShownText(ShownDirectory(dir)));
}

// Expects at least one argument and a command that ConfigCommand has found in its list. Commands
// taking arguments are dispatched first, so that the single count check further down serves the
// rest.
Result Run(ConfigTool& tool, const std::vector<std::string>& args) {
  const std::string& command = args[0];
  const size_t count = args.size();
  if (command == "install") return Install(tool, args);
  if (command == "reset") return Reset(tool, args);
  if (command == "options" && count == 1) return ShowOptions(tool);
  if (command == "options" && count == 3) return SetOption(tool, args[1], args[2]);
  if (command == "options") return {kCommandUsage, "options takes no argument or a NAME and a VALUE"};
  if (count != 1) return {kCommandUsage, command + " takes no argument"};
  if (command == "uninstall") return Uninstall(tool);
  if (command == "upgrade") return Upgrade(tool);
  // Whatever is left can only be "bulletins". A command added to the list in ConfigCommand without
  // a branch above would end up here and write bulletins.
  return Bulletins(tool);
}

}  // namespace

int ConfigCommand(Env& env, const std::string& module_dir, const std::vector<std::string>& args,
                  std::string* out, std::string* err) {
  if (args.empty()) {
    *err += "WelCfg: no command (see WelCfg --help)\n";
    return kCommandUsage;
  }
  // Help and unknown commands are answered before StartTool, which would create a default config
  // file in a directory that has none.
  if (args[0] == "--help" || args[0] == "-h") {
    *out += kHelp;
    return kCommandDone;
  }
  const std::string known[] = {"install", "uninstall", "upgrade", "options", "reset", "bulletins"};
  if (std::find(std::begin(known), std::end(known), args[0]) == std::end(known)) {
    *err += "WelCfg: unknown command \"" + ShownText(args[0]) + "\" (see WelCfg --help)\n";
    return kCommandUsage;
  }
  // Declared before the tool that uses it, so it is destroyed after it.
  QuietEnv quiet(env);
  ConfigTool tool{quiet, WithSeparator(module_dir), {}, {}, {}, true};
  Result result{kCommandFailed, ""};
  try {
    // Loads the stored config, or writes a default one, before Run looks at the arguments. Even a
    // command that ends in a usage error has therefore been through this step.
    StartTool(tool);
    result = Run(tool, args);
  } catch (const InternalError& error) {
    // Handled ahead of the general exceptions so that the error number reaches the line.
    result = {kCommandFailed, "failed: run-time error " + Num(error.error_number) + ": " + ErrorDescription(error)};
  } catch (const std::exception& failure) {
    result = {kCommandFailed, "failed: " + ShownText(failure.what())};
  } catch (const ProgramEnd&) {
    // Reached when a command tried to read a key or the inner Env ended the program. Unlike
    // ConfigMenu, this path does not write the config back, so changes held only in memory are
    // dropped.
    result = {kCommandFailed, "failed: stopped"};
  }
  // Only a finished command writes to `out`; refusals and failures go to `err` with the command's
  // name in front, so a script can capture the two separately.
  if (result.code == kCommandDone) {
    *out += result.line + "\n";
  } else {
    *err += "WelCfg " + args[0] + ": " + result.line + "\n";
  }
  return result.code;
}

}  // namespace welk
