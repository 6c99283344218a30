// Key 1: upgrading the data of versions 1.7 and 1.8 to the present layout.
//
// Every question is asked before anything is written, so an end at a
// question (end of input, Ctrl-C, a closed window) leaves the old data as it
// was. Then each file is replaced whole (files.h ReplaceFile) in turn, the
// old ones kept as backups, and the version is written last: until it says
// 2.0 the data counts as 1.8, and a second upgrade after a kill starts over
// from the backups and ends with what an uninterrupted one makes.
#include <optional>
#include <vector>

#include "store/errors.h"
#include "store/files.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "config/config_tool.h"

namespace welk {
namespace {

// The module directory as the question offers it.
std::string DefaultUpgradeDirectory([[maybe_unused]] const std::string& module_dir) {
#ifdef _WIN32
  return "C:\\LORD\\WELKMO";
#else
  return ShownDirectory(module_dir);
#endif
}

// The old "houses.dat" with the two new types in its first free slots (a
// slot past the end of a short file counts as free). A slot still in use is
// never overwritten; `*added` tells how many went in.
std::vector<uint8_t> WithNewHouses(std::vector<uint8_t> bytes, size_t* added) {
  constexpr size_t kSize = HouseType::kSize;
  const std::vector<HouseType> new_types = UpgradeHouseTypes();
  *added = 0;
  for (int slot = 0; slot < kMaxHouseTypes && *added < new_types.size(); ++slot) {
    const size_t at = static_cast<size_t>(slot) * kSize;
    if (at + kSize <= bytes.size() && DecodeHouseType(bytes.data() + at).available != 0) continue;
    if (bytes.size() < at + kSize) bytes.resize(at + kSize);
    const auto image = Encode(new_types[*added]);
    std::copy(image.begin(), image.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    ++*added;
  }
  return bytes;
}

// The old "houses.dat" of `dir` with the two new types, kept as
// "houses.bak"; `*added` tells how many went in.
UpgradedFile HousesWithNewTypes(const std::string& dir, size_t* added) {
  UpgradedFile houses{JoinPath(dir, "houses.dat"), JoinPath(dir, "houses.bak"), {}, {}};
  const std::optional<KeptOriginal> old =
      FindOriginal(houses.path, houses.backup, [&](const std::vector<uint8_t>& original) {
        return std::vector<std::vector<uint8_t>>{WithNewHouses(original, added)};
      });
  if (!old) WELK_RAISE(kErrFileNotFound, "cannot open " + ResolveFileName(houses.path));
  houses.original = *old;
  houses.bytes = WithNewHouses(old->bytes, added);
  return houses;
}

// A "houses.dat" to write fresh: none is there, or only the fresh one an
// interrupted upgrade wrote (which must not get the new types twice).
bool NeedsFreshHouses(const ConfigTool& tool) {
  const std::string file = JoinPath(tool.upgrade_dir, "houses.dat");
  if (FileExists(JoinPath(tool.upgrade_dir, "houses.bak"))) return false;
  if (!FileExists(file)) return true;
  std::vector<uint8_t> fresh;
  for (const HouseType& type : BuiltInHouseTypes()) {
    const auto image = Encode(type);
    fresh.insert(fresh.end(), image.begin(), image.end());
  }
  return ReadRawFile(file) == fresh;
}

// The end of the upgrade. The menu goes by "wversion.dat" where it is, by
// the configuration's version otherwise; writing "wversion.dat" is the one
// step that makes the data 2.0. The configuration is written before it with
// everything but the version, and after it with the version too (an end
// between them leaves the old version in the record, which the next quitting
// of the tool sets right from "wversion.dat").
void WriteNewVersion(ConfigTool& tool) {
  tool.config.max_house_level = kDefaultMaxHouseLevel;
  WriteConfig(tool, tool.upgrade_dir);
  WriteTextLines(JoinPath(tool.module_dir, "wversion.dat"), {Num(kCurrentDataVersion)});
  tool.config.data_version = kCurrentDataVersion;
  WriteConfig(tool, tool.upgrade_dir);
}

// The upgrade of the 1.7 and 1.8 series; true when it goes on to the
// question about older versions.
bool UpgradeOldData(ConfigTool& tool) {
  Env& env = tool.env;
  WriteLocalLine(env, tool.config.data_version == 18
                          ? "`2Now updating from the version 18 series to v2.0."
                          : "`2Now updating from the version 17 series to v2.0.");
  tool.upgrade_dir = AskDirectory(tool, "`2Please Enter path to LORD Welkmore ",
                                  DefaultUpgradeDirectory(tool.module_dir), "welkmo.dat");
  WriteLocalLine(env);
  WriteLocalLine(env, "  `2Reset all Users? (NOTE: This will erase anything anyone has done in");
  WriteLocalLine(env, "  Welkmore) [`5N`2]: `%");
  UsersAnswer answer = UsersAnswer::kReset;
  if (!AskYesNo(tool, false)) {
    WriteLocalLine(env, "  `2Update all users to 2.0 Standard? (Necessary for compatibility)");
    WriteLocal(env, "  `2This will NOT reset any user stats(unless you just did) [`5Y`2]: `%");
    answer = AskYesNo(tool, true) ? UsersAnswer::kConvert : UsersAnswer::kKeep;
  }

  // Every answer is in; nothing below waits for the sysop before the version
  // is written.
  const UpgradeDone done = UpgradeData(tool, answer);
  switch (answer) {
    case UsersAnswer::kReset:
      return false;
    case UsersAnswer::kKeep:
      WriteLocalLine(env, "`2Some options will not work correctly in Welkmore now. And may even crash");
      WriteLocalLine(env, "your copy of Welkmore");
      LocalMorePause(env);
      return false;
    case UsersAnswer::kConvert:
      break;
  }
  if (done.fresh_houses) {
    LocalMorePause(env);
    return false;
  }
  return true;
}

}  // namespace

std::optional<KeptOriginal> FindOriginal(const std::string& file, const std::string& backup,
                                         const UpgradeResults& results) {
  if (!FileExists(backup)) {
    if (!FileExists(file)) return std::nullopt;
    return KeptOriginal{ReadRawFile(file), false};
  }
  KeptOriginal kept{ReadRawFile(backup), true};
  if (!FileExists(file)) return kept;
  const std::vector<uint8_t> now = ReadRawFile(file);
  if (now == kept.bytes) return kept;
  for (const std::vector<uint8_t>& result : results(kept.bytes)) {
    if (now == result) return kept;
  }
  WELK_RAISE(kErrAccessDenied, ResolveFileName(backup) + " is in the way");
}

void KeepBackup(const KeptOriginal& original, const std::string& backup) {
  if (!original.in_backup) CreateRawFile(backup, original.bytes);
}

void WriteUpgradedFile(const UpgradedFile& file) {
  KeepBackup(file.original, file.backup);
  CreateRawFile(file.path, file.bytes);
}

UpgradeDone UpgradeData(ConfigTool& tool, UsersAnswer answer) {
  Env& env = tool.env;
  UpgradeDone done;
  switch (answer) {
    case UsersAnswer::kReset:
      // The old residents stay in the backup, where a second upgrade after
      // a kill finds them.
      if (FileExists(JoinPath(tool.upgrade_dir, "wplayer.dat"))) KeepOldResidents(tool.upgrade_dir);
      ResetUsers(tool);
      WriteNewVersion(tool);
      return done;
    case UsersAnswer::kKeep:
      WriteNewVersion(tool);
      return done;
    case UsersAnswer::kConvert:
      break;
  }
  // Every refusal (a backup in the way, a file too short) comes before the
  // first write.
  const UpgradedFile residents = ConvertedUsers(tool.upgrade_dir);
  done.fresh_houses = NeedsFreshHouses(tool);
  const std::optional<UpgradedFile> houses =
      done.fresh_houses ? std::nullopt : std::optional(HousesWithNewTypes(tool.upgrade_dir, &done.added));
  WriteUpgradedFile(residents);
  if (done.fresh_houses) {
    CreateHouseTypes(tool, tool.upgrade_dir);
    WriteNewVersion(tool);
    return done;
  }
  WriteLocalLine(env, "`2Now Adding New Houses to v2.0");
  WriteUpgradedFile(*houses);
  if (done.added == 0) {
    WriteLocalLine(env, "`4No free house slot in HOUSES.DAT: `2Shack and The Quellbrine Pad were not added.");
  } else if (done.added == 1) {
    WriteLocalLine(env, "`4Only one free house slot in HOUSES.DAT: `2The Quellbrine Pad was not added.");
  }
  WriteNewVersion(tool);
  return done;
}

bool UpgradableVersion(int16_t version) { return version == 18 || version == 17 || version == 1701; }

void UpgradeModule(ConfigTool& tool) {
  Env& env = tool.env;
  const int16_t version = tool.config.data_version;
  if (version == kCurrentDataVersion) {
    WriteLocalLine(env, "`2You are already running the latest and greatest version of LORD `0Welkmore");
    WriteLocalLine(env, "`2You don't need to upgrade! :)");
    LocalMorePause(env);
    return;
  }
  if (UpgradableVersion(version) && !UpgradeOldData(tool)) return;
  WriteLocalLine(env);
  WriteLocal(env, "`2Are you upgrading from v1.6e or previous? [`5N`2]:`% ");
  if (AskYesNo(tool, false)) {
    WriteLocalLine(env, "`2Unfortunately, you cannot upgrade to this version of Welkmore from v1.6e or");
    WriteLocalLine(env, "previous.  You will have to UnInstall and then install again anew.");
  }
}

}  // namespace welk
