// Fresh and converted resident files, and the two resets of the main menu.
#include <cstdint>
#include <optional>
#include <vector>

#include "store/errors.h"
#include "store/files.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "config/config_tool.h"

namespace welk {
namespace {

// The resident record of versions 1.7 and 1.8.
constexpr int kOldResidentSize = 87;

int16_t OldI16(const std::vector<uint8_t>& old, size_t at) {
  return static_cast<int16_t>(old[at] | (old[at + 1] << 8));
}

int32_t OldI32(const std::vector<uint8_t>& old, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(old[at]) | (static_cast<uint32_t>(old[at + 1]) << 8) |
                              (static_cast<uint32_t>(old[at + 2]) << 16) |
                              (static_cast<uint32_t>(old[at + 3]) << 24));
}

ResidentRecord FreshResident() {
  ResidentRecord resident;
  resident.name = "`7Unknown";
  resident.house_type = kNoHouse;
  resident.house_name = "`7UNUSED";
  resident.last_robbed = -1;
  resident.last_stolen = -1;
  resident.married_to = -1;
  resident.host_level = 1;
  return resident;
}

ResidentRecord ConvertedResident(const std::vector<uint8_t>& old) {
  ResidentRecord resident;
  resident.name = "`7Unknown";
  resident.house_name = "`7Not Owned";
  resident.building = old[21];
  resident.owns_house = old[22];
  // Only an owner's type in the table's range names a house; anything else
  // would make the game look up a type that does not exist.
  const int16_t house_type = OldI16(old, 23);
  const bool valid_type = house_type >= 0 && house_type < kMaxHouseTypes;
  resident.house_type = resident.owns_house != 0 && valid_type ? house_type : kNoHouse;
  resident.at_home = old[56];
  resident.safe_gold = OldI32(old, 58);
  resident.seen_priest = old[64];
  resident.safe_gems = OldI16(old, 66);
  resident.last_robbed = OldI16(old, 68);
  resident.last_stolen = OldI16(old, 70);
  resident.crimes = OldI16(old, 72);
  resident.married_to = OldI16(old, 74);
  resident.on_crime_team = old[76];
  resident.host_level = 1;
  return resident;
}

// The converted resident file, or nothing for a file of fewer than 150 old
// records.
std::vector<uint8_t> ConvertedResidents(const std::vector<uint8_t>& old) {
  constexpr size_t kOldRecord = kOldResidentSize;
  if (old.size() < kOldRecord * kMaxPlayers) return {};
  std::vector<uint8_t> bytes;
  for (size_t n = 0; n < kMaxPlayers; ++n) {
    const auto image = Encode(ConvertedResident(std::vector<uint8_t>(
        old.begin() + static_cast<std::ptrdiff_t>(n * kOldRecord),
        old.begin() + static_cast<std::ptrdiff_t>((n + 1) * kOldRecord))));
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

std::vector<uint8_t> FreshResidents() {
  const auto image = Encode(FreshResident());
  std::vector<uint8_t> bytes;
  for (int n = 0; n < kMaxPlayers; ++n) bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

// The old residents of `dir`: what an interrupted upgrade may have left in
// "wplayer.dat" is the conversion or a reset's fresh file.
std::optional<KeptOriginal> FindOldResidents(const std::string& dir) {
  return FindOriginal(JoinPath(dir, "wplayer.dat"), JoinPath(dir, "wplayer.bak"),
                      [](const std::vector<uint8_t>& original) {
                        return std::vector<std::vector<uint8_t>>{ConvertedResidents(original), FreshResidents()};
                      });
}

// Asks the reset question; on Y starts the residents (and the house types)
// over.
void ConfirmedReset(ConfigTool& tool, const char* question_line, const char* question_text,
                    const char* doing_line, bool house_types_too) {
  Env& env = tool.env;
  WriteLocalLine(env, question_line);
  WriteLocal(env, question_text);
  if (!AskYesNo(tool, false)) return;
  WriteLocalLine(env, doing_line);
  ResetData(tool, house_types_too);
  WriteLocalLine(env, "`2Completed!  Returning to Main Menu");
  LocalMorePause(env);
}

}  // namespace

void ResetData(ConfigTool& tool, bool house_types_too) {
  ResetUsers(tool);
  if (house_types_too) CreateHouseTypes(tool, tool.module_dir);
  // The game stays closed while the day it last saw is ahead of LORD's (a
  // reset LORD); starting over clears it so the next caller gets in.
  tool.config.host_day = 0;
  WriteConfig(tool, tool.module_dir);
}

void ResetUsers(ConfigTool& tool) {
  WriteLocalLine(tool.env, "`2Now Resetting Users...");
  CreateRawFile(JoinPath(tool.module_dir, "WPLAYER.DAT"), FreshResidents());
}

UpgradedFile ConvertedUsers(const std::string& dir) {
  UpgradedFile residents{JoinPath(dir, "wplayer.dat"), JoinPath(dir, "wplayer.bak"), {}, {}};
  const std::optional<KeptOriginal> old = FindOldResidents(dir);
  if (!old) WELK_RAISE(kErrFileNotFound, "cannot open " + ResolveFileName(residents.path));
  residents.original = *old;
  residents.bytes = ConvertedResidents(old->bytes);
  if (residents.bytes.empty()) {
    WELK_RAISE(kErrReadPastEof, ResolveFileName(residents.path) + " holds fewer than 150 old records");
  }
  return residents;
}

void KeepOldResidents(const std::string& dir) {
  const std::optional<KeptOriginal> old = FindOldResidents(dir);
  if (old) KeepBackup(*old, JoinPath(dir, "wplayer.bak"));
}

void ResetEverything(ConfigTool& tool) {
  ConfirmedReset(tool, "`2Are you SURE you wish to reset?  This will reset EVERYTHING (including",
                 "any houses you've made and all users) [`5N`2]: `%", "`2Now Resetting LORD Welkmore...",
                 true);
}

void ResetUsersOnly(ConfigTool& tool) {
  ConfirmedReset(tool, "`2Are you SURE you wish to reset?  This will reset USERS ONLY", "[`5N`2]: `%",
                 "`2Now Resetting LORD Welkmore Users...", false);
}

}  // namespace welk

