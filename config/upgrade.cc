// Key 1: upgrading the data of versions 1.7 and 1.8 to the present layout.
#include <vector>

#include "common/files.h"
#include "common/record_io.h"
#include "common/text.h"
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

// Puts the two new types into the first free slots of the old "houses.dat"
// (a slot past the end of a short file counts as free). A slot still in use
// is never overwritten: what does not fit is left out and said so.
void AddNewHouses(ConfigTool& tool) {
  const std::string file = JoinPath(tool.upgrade_dir, "houses.dat");
  const std::vector<HouseType> houses = ReadRecords<HouseType>(file, kMaxHouseTypes);
  std::vector<int> free_slots;
  for (int slot = 0; slot < kMaxHouseTypes && free_slots.size() < 2; ++slot) {
    if (slot >= static_cast<int>(houses.size()) || houses[slot].available == 0) free_slots.push_back(slot);
  }
  const std::vector<HouseType> added = UpgradeHouseTypes();
  for (size_t i = 0; i < free_slots.size(); ++i) WriteRecord(file, free_slots[i], added[i]);
  if (free_slots.empty()) {
    WriteLocalLine(tool.env, "`4No free house slot in HOUSES.DAT: `2Shack and The Quellbrine Pad were not added.");
  } else if (free_slots.size() == 1) {
    WriteLocalLine(tool.env, "`4Only one free house slot in HOUSES.DAT: `2The Quellbrine Pad was not added.");
  }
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
  tool.config.data_version = kCurrentDataVersion;
  tool.config.max_house_level = kDefaultMaxHouseLevel;
  WriteConfig(tool, tool.upgrade_dir);
  // The menu takes the version from this file when it is there; without it a
  // second upgrade would run over the converted data again.
  WriteTextLines(JoinPath(tool.module_dir, "wversion.dat"), {Num(kCurrentDataVersion)});

  WriteLocalLine(env);
  WriteLocalLine(env, "  `2Reset all Users? (NOTE: This will erase anything anyone has done in");
  WriteLocalLine(env, "  Welkmore) [`5N`2]: `%");
  if (AskYesNo(tool, false)) {
    ResetUsers(tool);
    return false;
  }
  WriteLocalLine(env, "  `2Update all users to 2.0 Standard? (Necessary for compatibility)");
  WriteLocal(env, "  `2This will NOT reset any user stats(unless you just did) [`5Y`2]: `%");
  if (!AskYesNo(tool, true)) {
    WriteLocalLine(env, "`2Some options will not work correctly in Welkmore now. And may even crash");
    WriteLocalLine(env, "your copy of Welkmore");
    LocalMorePause(env);
    return false;
  }
  ConvertUsers(tool.upgrade_dir);
  if (!FileExists(JoinPath(tool.upgrade_dir, "houses.dat"))) {
    CreateHouseTypes(tool, tool.upgrade_dir);
    LocalMorePause(env);
    return false;
  }
  WriteLocalLine(env, "`2Now Adding New Houses to v2.0");
  AddNewHouses(tool);
  return true;
}

}  // namespace

void UpgradeModule(ConfigTool& tool) {
  Env& env = tool.env;
  const int16_t version = tool.config.data_version;
  if (version == kCurrentDataVersion) {
    WriteLocalLine(env, "`2You are already running the latest and greatest version of LORD `0Welkmore");
    WriteLocalLine(env, "`2You don't need to upgrade! :)");
    LocalMorePause(env);
    return;
  }
  if ((version == 18 || version == 17 || version == 1701) && !UpgradeOldData(tool)) return;
  WriteLocalLine(env);
  WriteLocal(env, "`2Are you upgrading from v1.6e or previous? [`5N`2]:`% ");
  if (AskYesNo(tool, false)) {
    WriteLocalLine(env, "`2Unfortunately, you cannot upgrade to this version of Welkmore from v1.6e or");
    WriteLocalLine(env, "previous.  You will have to UnInstall and then install again anew.");
  }
}

}  // namespace welk
