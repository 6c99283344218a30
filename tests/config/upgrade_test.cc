// Key 1: the upgrade of the 1.7 and 1.8 data, and the conversion of the residents.
#include <cstdlib>
#include <map>
#include <vector>

#include "config_test_support.h"

namespace welk::testing {
namespace {

using UpgradeTest = ConfigToolTest;

struct OldResident {
  uint8_t building = 0, owns_house = 0;
  int16_t house_type = 0;
  uint8_t at_home = 0;
  int32_t safe_gold = 0;
  uint8_t seen_priest = 0;
  int16_t safe_gems = 0, last_robbed = 0, last_stolen = 0, crimes = 0, married_to = 0;
  uint8_t on_crime_team = 0;
};

// An 87-byte record of 1.7/1.8; the bytes the conversion does not read are
// filled so that taking any of them over would show.
std::string OldBytes(const OldResident& o) {
  std::string r(87, '\xEE');
  auto put = [&](size_t at, const std::string& bytes) { r.replace(at, bytes.size(), bytes); };
  put(21, std::string(1, static_cast<char>(o.building)));
  put(22, std::string(1, static_cast<char>(o.owns_house)));
  put(23, Le16(o.house_type));
  put(56, std::string(1, static_cast<char>(o.at_home)));
  put(58, Le32(o.safe_gold));
  put(64, std::string(1, static_cast<char>(o.seen_priest)));
  put(66, Le16(o.safe_gems));
  put(68, Le16(o.last_robbed));
  put(70, Le16(o.last_stolen));
  put(72, Le16(o.crimes));
  put(74, Le16(o.married_to));
  put(76, std::string(1, static_cast<char>(o.on_crime_team)));
  return r;
}

std::string ConvertedBytes(const OldResident& o, int16_t house_type) {
  std::string r = Field("`7Unknown", 20);
  r += static_cast<char>(o.building);
  r += static_cast<char>(o.owns_house);
  r += Le16(house_type);
  r += Field("`7Not Owned", 30);
  r += '\0';  // horse_in_garage
  r += static_cast<char>(o.at_home);
  r += static_cast<char>(o.on_crime_team);
  r += Le32(o.safe_gold) + Le32(0);
  r += std::string("\0\0", 2);  // visited_dark_area, prayed
  r += static_cast<char>(o.seen_priest);
  r += std::string(4, '\0');  // confessed, game room, garden, training
  r += Le16(o.safe_gems) + Le16(o.last_robbed) + Le16(o.last_stolen) + Le16(o.crimes) + Le16(o.married_to);
  r += Le16(1);
  r += std::string(9, '\0');
  return r;
}

const OldResident kRich{1, 1, 2, 1, 123456, 1, 7, 5, 6, 3, 9, 1};

std::string OldFile(int records = 150) {
  std::string bytes = OldBytes(kRich);
  for (int i = 1; i < records; ++i) bytes += OldBytes(OldResident{});
  return bytes;
}

// A "houses.dat" of `count` records; `free` lists the ones not available.
std::string Houses(int count, std::initializer_list<int> free) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const bool is_free = std::find(free.begin(), free.end(), i) != free.end();
    bytes += HouseBytes("Model " + std::to_string(i), 0, 1000 + i, 5000, 3, is_free ? 0 : 1, std::string(8, '\1'));
  }
  return bytes;
}

std::string Record(const std::string& file, int n, size_t size) { return file.substr(n * size, size); }

const std::string kShack = HouseBytes("Shack", 1, 20000, 50000, 0, 1, std::string(8, '\0'));
const std::string kPad = HouseBytes("The Quellbrine Pad", 1, 10000, 5000, 2, 1, std::string(8, '\0'));

TEST_F(UpgradeTest, FromEighteenConvertsAndAddsTheNewHouses) {
  ConfigRecord config;
  config.host_dir = lord_dir;
  config.data_version = 18;
  config.max_house_level = 3;
  CreateRecordFile<ConfigRecord>(module_dir + "WELKMO.DAT", {config});
  PutFile(module_dir + "wplayer.dat", OldFile());
  const std::string houses = Houses(26, {3, 4, 5, 6});
  PutFile(module_dir + "houses.dat", houses);

  // Empty answer: the default directory; Enter on the update question: Y.
  EXPECT_EQ(Run("1\n n\rNQ"), 0);

  const std::string residents = FileBytes(module_dir + "wplayer.dat");
  ASSERT_EQ(residents.size(), 150u * 95);
  EXPECT_EQ(Record(residents, 0, 95), ConvertedBytes(kRich, 2));
  // The old files stay as backups.
  EXPECT_EQ(FileBytes(module_dir + "wplayer.bak"), OldFile());
  EXPECT_EQ(FileBytes(module_dir + "houses.bak"), houses);

  const std::string after = FileBytes(module_dir + "houses.dat");
  ASSERT_EQ(after.size(), houses.size());
  EXPECT_EQ(after.substr(0, 3 * 52), houses.substr(0, 3 * 52));
  EXPECT_EQ(Record(after, 3, 52), kShack);
  EXPECT_EQ(Record(after, 4, 52), kPad);
  EXPECT_EQ(after.substr(5 * 52), houses.substr(5 * 52));

  const ConfigRecord upgraded = Config(module_dir);
  EXPECT_EQ(upgraded.data_version, 20);
  EXPECT_EQ(upgraded.max_house_level, 6);
  EXPECT_EQ(FileBytes(module_dir + "wversion.dat"), "20\r\n");

  const std::string screen = Screen();
  EXPECT_NE(screen.find("Now updating from the version 18 series to v2.0.\r\n"), std::string::npos);
  EXPECT_NE(screen.find("Please Enter path to LORD Welkmore (" + ShownDirectory(module_dir) + "):"),
            std::string::npos);
  EXPECT_NE(screen.find("  Welkmore) [N]: \r\nN\r\n  Update all users to 2.0 Standard?"), std::string::npos);
  const size_t adding = screen.find("Now Adding New Houses to v2.0\r\n\r\nAre you upgrading from v1.6e or previous? [N]: N\r\n");
  EXPECT_NE(adding, std::string::npos);
  // The menu now goes by the new version: the next pass shows it.
  EXPECT_NE(screen.find("Version ID #: 20\r\n", adding), std::string::npos);
}

TEST_F(UpgradeTest, SecondUpgradeFindsNothingToDo) {
  MakeConfig(module_dir, 18);
  PutFile(module_dir + "wplayer.dat", OldFile());
  PutFile(module_dir + "houses.dat", Houses(26, {5, 6}));
  ASSERT_EQ(Run("1\n n\rN1 Q"), 0);
  EXPECT_NE(Screen().find("You are already running the latest and greatest version of LORD Welkmore\r\n"
                          "You don't need to upgrade! :)\r\n<MORE>"),
            std::string::npos);
  EXPECT_EQ(Count(Screen(), "Now updating"), 1u);
}

TEST_F(UpgradeTest, FromSeventeenWithResetWorksInTheModuleDirectory) {
  MakeConfig(module_dir, 0);
  PutFile(module_dir + "wversion.dat", "17\r\n");
  const std::string old_dir = Dir("old");
  MakeConfig(old_dir, 17);
  PutFile(old_dir + "wplayer.dat", OldFile());

  EXPECT_EQ(Run("1" + old_dir + "\n YQ"), 0);
  EXPECT_NE(Screen().find("Now updating from the version 17 series to v2.0.\r\n"), std::string::npos);
  EXPECT_EQ(Screen().find("Update all users"), std::string::npos);
  EXPECT_EQ(Config(old_dir).data_version, 20);
  EXPECT_EQ(FileBytes(old_dir + "wplayer.dat"), OldFile());
  std::string fresh;
  for (int i = 0; i < 150; ++i) fresh += FreshResidentBytes();
  EXPECT_EQ(FileBytes(ResolveFileName(module_dir + "wplayer.dat")), fresh);
}

TEST_F(UpgradeTest, WithoutHousesFileWritesTheBuiltInTypes) {
  MakeConfig(module_dir, 1701);
  PutFile(module_dir + "wplayer.dat", OldFile());
  EXPECT_EQ(Run("1\n Ny Q"), 0);
  EXPECT_EQ(FileBytes(module_dir + "houses.dat"), BuiltInHousesBytes());
  EXPECT_NE(Screen().find("Now Creating HOUSES.DAT file for v2.00...\r\n<MORE>"), std::string::npos);
  EXPECT_EQ(Screen().find("Are you upgrading"), std::string::npos);
}

TEST_F(UpgradeTest, DecliningTheUpdateKeepsTheOldResidents) {
  MakeConfig(module_dir, 18);
  PutFile(module_dir + "wplayer.dat", OldFile());
  EXPECT_EQ(Run("1\n NN Q"), 0);
  EXPECT_NE(Screen().find("Some options will not work correctly in Welkmore now. And may even crash\r\n"
                          "your copy of Welkmore\r\n<MORE>"),
            std::string::npos);
  EXPECT_EQ(FileBytes(module_dir + "wplayer.dat"), OldFile());
}

TEST_F(UpgradeTest, InvalidUpgradeDirectoryIsAskedAgain) {
  MakeConfig(module_dir, 18);
  PutFile(module_dir + "wplayer.dat", OldFile());
  EXPECT_EQ(Run("1" + lord_dir + "\n " + module_dir + "\n NN Q"), 0);
  EXPECT_EQ(Count(Screen(), "Path is ... INVALID.\r\n<MORE>"), 1u);
  EXPECT_EQ(Count(Screen(), "Path is ... VERIFIED!\r\n<MORE>"), 1u);
}

TEST_F(UpgradeTest, FromAnOlderVersionOnlyAsks) {
  MakeConfig(module_dir, 0);
  EXPECT_EQ(Run("1yQ"), 0);
  const std::string screen = Screen();
  // No pause after the refusal: the menu is drawn again at once.
  EXPECT_NE(screen.find("[Q]: \r\n\r\nAre you upgrading from v1.6e or previous? [N]: Y\r\n"
                        "Unfortunately, you cannot upgrade to this version of Welkmore from v1.6e or\r\n"
                        "previous.  You will have to UnInstall and then install again anew.\r\n\r\n\r\n"
                        "       ***** LORD Welkmore Configuration *****"),
            std::string::npos);
  EXPECT_EQ(screen.find("Please Enter path"), std::string::npos);
  EXPECT_EQ(screen.find("<MORE>"), std::string::npos);
  EXPECT_EQ(Config(module_dir).data_version, 0);
}

TEST_F(UpgradeTest, NewHousesGoOnlyIntoFreeSlots) {
  const struct {
    const char* what;
    std::string houses;
    int shack, pad;  // slots, -1 = not added
    const char* notice;
  } cases[] = {
      {"no free slot", Houses(26, {}), -1, -1,
       "No free house slot in HOUSES.DAT: Shack and The Quellbrine Pad were not added.\r\n"},
      {"only the last", Houses(26, {25}), 25, -1,
       "Only one free house slot in HOUSES.DAT: The Quellbrine Pad was not added.\r\n"},
      {"a used slot between", Houses(26, {3, 5}), 3, 5, nullptr},
      {"a short file", Houses(4, {}), 4, 5, nullptr},
  };
  for (const auto& c : cases) {
    MakeConfig(module_dir, 18);
    for (const char* file : {"wversion.dat", "wplayer.bak", "houses.bak"}) std::filesystem::remove(module_dir + file);
    PutFile(module_dir + "wplayer.dat", OldFile());
    PutFile(module_dir + "houses.dat", c.houses);
    env.local_output.clear();
    ASSERT_EQ(Run("1\n n\rNQ"), 0) << c.what;

    const std::string after = FileBytes(module_dir + "houses.dat");
    std::string expected = c.houses;
    for (const auto& [slot, bytes] : {std::pair{c.shack, kShack}, std::pair{c.pad, kPad}}) {
      if (slot < 0) continue;
      if (expected.size() < (slot + 1) * 52u) expected.resize((slot + 1) * 52);
      expected.replace(slot * 52, 52, bytes);
    }
    EXPECT_EQ(after, expected) << c.what;
    if (c.notice) {
      EXPECT_NE(Screen().find(std::string("Now Adding New Houses to v2.0\r\n") + c.notice), std::string::npos)
          << c.what;
    }
    EXPECT_NE(Screen().find("Are you upgrading from v1.6e"), std::string::npos) << c.what;
  }
}

TEST_F(UpgradeTest, ConvertedHouseTypeNeedsAnOwnerAndAValidType) {
  const struct {
    uint8_t owns_house;
    int16_t old_type;
    int16_t expected;
  } cases[] = {{1, 0, 0}, {1, 25, 25}, {1, 26, 99}, {1, -1, 99}, {1, 99, 99}, {0, 3, 99}};
  for (const auto& c : cases) {
    OldResident old;
    old.owns_house = c.owns_house;
    old.house_type = c.old_type;
    std::string file = OldBytes(old);
    for (int i = 1; i < 150; ++i) file += OldBytes(OldResident{});
    PutFile(module_dir + "wplayer.dat", file);
    std::filesystem::remove(module_dir + "wplayer.bak");
    WriteUpgradedFile(ConvertedUsers(module_dir));
    EXPECT_EQ(Record(FileBytes(module_dir + "wplayer.dat"), 0, 95), ConvertedBytes(old, c.expected))
        << int(c.owns_house) << " " << c.old_type;
  }
}

TEST_F(UpgradeTest, ConvertRefusesWithoutLosingAnything) {
  // Too short a file, and a backup already in the way.
  PutFile(module_dir + "wplayer.dat", OldFile(149));
  EXPECT_THROW(WriteUpgradedFile(ConvertedUsers(module_dir)), InternalError);
  EXPECT_EQ(FileBytes(module_dir + "wplayer.dat"), OldFile(149));
  EXPECT_FALSE(FileExists(module_dir + "wplayer.bak"));

  PutFile(module_dir + "wplayer.dat", OldFile());
  PutFile(module_dir + "WPLAYER.BAK", "older backup");
  EXPECT_THROW(WriteUpgradedFile(ConvertedUsers(module_dir)), InternalError);
  EXPECT_EQ(FileBytes(module_dir + "wplayer.dat"), OldFile());
  EXPECT_EQ(FileBytes(module_dir + "WPLAYER.BAK"), "older backup");

  // Through the menu the refusal is a run-time error with exit code 1.
  MakeConfig(module_dir, 18);
  EXPECT_EQ(Run("1\n n\r"), 1);
  EXPECT_NE(Screen().find("Run-time error 5: "), std::string::npos);
}

// The module directory's data files, name -> bytes, without the new files
// a kill leaves beside their old ones and without the program itself.
std::map<std::string, std::string> DataFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".~") != std::string::npos || name == "WelCfg") continue;
    files[name] = FileBytes(entry.path().string());
  }
  return files;
}

// The names of the files that differ between two DataFiles, "" when none.
std::string Differences(const std::map<std::string, std::string>& now,
                        const std::map<std::string, std::string>& expected) {
  std::string names;
  for (const auto& [name, bytes] : expected) {
    const auto found = now.find(name);
    if (found == now.end()) names += name + " missing; ";
    else if (found->second != bytes) names += name + " differs; ";
  }
  for (const auto& entry : now) {
    if (expected.count(entry.first) == 0) names += entry.first + " is extra; ";
  }
  return names;
}

// The version the menu goes by.
int MenuVersion(const std::string& dir) {
  if (FileExists(dir + "wversion.dat")) return std::stoi(FileBytes(dir + "wversion.dat"));
  return ReadRecord<ConfigRecord>(dir + "welkmo.dat", 0).data_version;
}

// The ways through the upgrade, each with the keys of the whole dialogue
// (the menu's Q last) and where its questions end.
struct UpgradeWay {
  const char* what;
  bool houses;        // an old houses.dat is there
  bool version_file;  // an old wversion.dat is there
  std::string keys;
  size_t answered;    // the keys up to the last answer that changes data
};
const UpgradeWay kWays[] = {
    {"convert, new houses added", true, true, "1\n n\rNQ", 5},
    {"convert, fresh houses.dat", false, false, "1\n n\r Q", 5},
    {"reset", true, true, "1\n yQ", 4},
    {"old residents kept", true, false, "1\n nn Q", 5},
};

class UpgradeInterruptedTest : public ConfigToolTest {
 protected:
  // 1.8 data in the module directory, nothing else.
  std::map<std::string, std::string> OldData(const UpgradeWay& way) {
    for (const auto& entry : std::filesystem::directory_iterator(module_dir)) {
      if (entry.path().filename() != "WelCfg") std::filesystem::remove(entry.path());
    }
    MakeConfig(module_dir, 18);
    PutFile(module_dir + "wplayer.dat", OldFile());
    if (way.houses) PutFile(module_dir + "houses.dat", Houses(26, {3, 4, 5, 6}));
    if (way.version_file) PutFile(module_dir + "wversion.dat", "18\r\n");
    return DataFiles(module_dir);
  }
};

// An end of input (Ctrl-C, a closed window) at each question: before the
// last answer nothing has changed and the upgrade runs again; after it the
// data is complete.
TEST_F(UpgradeInterruptedTest, AnEndAtEveryQuestionLeavesOldDataOrCompleteData) {
  for (const UpgradeWay& way : kWays) {
    OldData(way);
    ASSERT_EQ(Run(way.keys), 0) << way.what;
    const auto upgraded = DataFiles(module_dir);
    ASSERT_EQ(MenuVersion(module_dir), 20) << way.what;
    for (size_t cut = 1; cut < way.keys.size(); ++cut) {
      SCOPED_TRACE(std::string(way.what) + ", end after \"" + way.keys.substr(0, cut) + "\"");
      const auto old = OldData(way);
      ASSERT_EQ(Run(way.keys.substr(0, cut)), 0);
      if (cut < way.answered) {
        EXPECT_EQ(Differences(DataFiles(module_dir), old), "");
        ASSERT_EQ(Run(way.keys), 0);
      }
      EXPECT_EQ(Differences(DataFiles(module_dir), upgraded), "");
    }
  }
}

// A backup the upgrade did not make stops it before anything is written,
// and the data still counts as old.
TEST_F(UpgradeInterruptedTest, ABackupOfSomethingElseStopsTheUpgradeBeforeAnyWrite) {
  for (const char* backup : {"wplayer.bak", "houses.bak"}) {
    OldData(kWays[0]);
    PutFile(module_dir + backup, "the sysop's own");
    const auto old = DataFiles(module_dir);
    EXPECT_EQ(Run(kWays[0].keys), 1) << backup;
    EXPECT_NE(Screen().find(std::string(backup) + " is in the way"), std::string::npos) << backup;
    EXPECT_EQ(Differences(DataFiles(module_dir), old), "") << backup;
    EXPECT_EQ(MenuVersion(module_dir), 18) << backup;
  }
}

// Data a kill left behind in the older tool (only wplayer.bak, the version
// already 2.0 or not) upgrades from the backup.
TEST_F(UpgradeInterruptedTest, OnlyTheBackupLeftIsUpgradedFromTheBackup) {
  OldData(kWays[0]);
  ASSERT_EQ(Run(kWays[0].keys), 0);
  const auto upgraded = DataFiles(module_dir);
  OldData(kWays[0]);
  std::filesystem::rename(module_dir + "wplayer.dat", module_dir + "wplayer.bak");
  ASSERT_EQ(Run(kWays[0].keys), 0);
  EXPECT_EQ(Differences(DataFiles(module_dir), upgraded), "");
}

#ifndef _WIN32
// The real WelCfg killed (SIGKILL) on the spot at each call that changes a
// file: before every rename, removal, flush and write in place, in turn.
// Each kill leaves complete 2.0 data, or old data with the old version that
// a second upgrade brings to what an uninterrupted one makes.
// (The older tool, killed just after the last answer, left only wplayer.bak
// and the version 2.0.)
TEST_F(UpgradeInterruptedTest, AKillAtEveryFileChangeLeavesOldDataOrCompleteData) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  std::filesystem::copy_file(std::string(WELK_BIN_DIR) + "/WelCfg", module_dir + "WelCfg");
  const std::string calls = "rename,renameat,renameat2,unlink,unlinkat,fsync,fdatasync,pwrite64";
  auto run = [&](const std::string& keys, const std::string& strace) {
    PutFile(lord_dir + "keys.txt", keys);
    const std::string command = "cd '" + lord_dir + "' && { " + Traced(strace) + " '" + module_dir +
                                "WelCfg' < keys.txt > screen.txt 2>&1; } 2> /dev/null";
    return std::system(command.c_str());
  };
  for (const UpgradeWay& way : kWays) {
    OldData(way);
    ASSERT_EQ(run(way.keys, "strace -f -qq -o '" + lord_dir + "trace.txt' -e trace=" + calls), 0) << way.what;
    const auto upgraded = DataFiles(module_dir);
    // strace counts each system call apart: the sweep goes call by call.
    std::map<std::string, std::vector<std::string>> by_call;
    const std::vector<std::string> trace = ReadTextLines(lord_dir + "trace.txt").value_or(std::vector<std::string>{});
    for (const std::string& line : trace) {
      // "PID  call(arguments) = result", the number padded with spaces.
      const size_t open = line.find('(');
      if (open == std::string::npos) continue;
      const size_t name = line.rfind(' ', open) + 1;
      by_call[line.substr(name, open - name)].push_back(line);
    }
    ASSERT_GE(by_call["rename"].size(), 3u) << way.what;
    for (const auto& [call, lines] : by_call) {
      for (size_t n = 1; n <= lines.size(); ++n) {
        SCOPED_TRACE(std::string(way.what) + ", killed at " + call + " " + std::to_string(n) + ": " + lines[n - 1]);
        OldData(way);
        run(way.keys, "strace -f -qq -o /dev/null -e trace=" + call + " -e inject=" + call +
                          ":signal=SIGKILL:when=" + std::to_string(n));
        // The sysop starts the tool again: old data upgrades, and 2.0 data
        // needs no upgrade (quitting then writes the record's version, which
        // a kill right after "wversion.dat" left behind).
        const int version = MenuVersion(module_dir);
        EXPECT_TRUE(version == 18 || version == 20) << version;
        EXPECT_EQ(run(version == 20 ? "1 Q" : way.keys, ""), 0);
        if (version == 20) {
          EXPECT_NE(FileBytes(lord_dir + "screen.txt").find("You don't need to upgrade!"), std::string::npos);
        }
        EXPECT_EQ(Differences(DataFiles(module_dir), upgraded), "");
      }
    }
  }
}
#endif

}  // namespace
}  // namespace welk::testing
