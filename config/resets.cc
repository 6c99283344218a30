// Fresh and converted resident files, and the two resets of the main menu.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "common/errors.h"
#include "common/files.h"
#include "common/record_io.h"
#include "common/text.h"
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

// Asks the reset question; on Y starts the residents (and the house types)
// over.
void ConfirmedReset(ConfigTool& tool, const char* question_line, const char* question_text,
                    const char* doing_line, bool house_types_too) {
  Env& env = tool.env;
  WriteLocalLine(env, question_line);
  WriteLocal(env, question_text);
  if (!AskYesNo(tool, false)) return;
  WriteLocalLine(env, doing_line);
  ResetUsers(tool);
  if (house_types_too) CreateHouseTypes(tool, tool.module_dir);
  // The game stays closed while the day it last saw is ahead of LORD's (a
  // reset LORD); starting over clears it so the next caller gets in.
  tool.config.host_day = 0;
  WriteConfig(tool, tool.module_dir);
  WriteLocalLine(env, "`2Completed!  Returning to Main Menu");
  LocalMorePause(env);
}

}  // namespace

void ResetUsers(ConfigTool& tool) {
  WriteLocalLine(tool.env, "`2Now Resetting Users...");
  CreateRecordFile(JoinPath(tool.module_dir, "WPLAYER.DAT"),
                   std::vector<ResidentRecord>(kMaxPlayers, FreshResident()));
}

void ConvertUsers(const std::string& dir) {
  namespace fs = std::filesystem;
  const std::string current = ResolveFileName(JoinPath(dir, "wplayer.dat"));
  const std::string backup = JoinPath(dir, "wplayer.bak");
  // Every check comes before the rename, so a refusal leaves the old file
  // where the game and a second try find it.
  if (FileExists(backup)) WELK_RAISE(kErrAccessDenied, backup + " is in the way");
  std::error_code error;
  const uintmax_t size = fs::file_size(current, error);
  if (error) WELK_RAISE(kErrFileNotFound, "cannot open " + current);
  if (size < static_cast<uintmax_t>(kMaxPlayers) * kOldResidentSize) {
    WELK_RAISE(kErrReadPastEof, current + " holds fewer than 150 old records");
  }
  fs::rename(current, ResolveFileName(backup), error);
  if (error) WELK_RAISE(kErrAccessDenied, "cannot rename " + current + ": " + error.message());

  std::vector<ResidentRecord> converted;
  for (const auto& old : ReadRawRecords(ResolveFileName(backup), kOldResidentSize, kMaxPlayers)) {
    converted.push_back(ConvertedResident(old));
  }
  if (converted.size() != kMaxPlayers) WELK_RAISE(kErrReadPastEof, "cannot read " + backup);
  // The backup goes only once the new file is whole.
  CreateRecordFile(current, converted);
  DeleteIfExists(backup);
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

