/*
 * Builds a small town on disk for each test and reads it back for the assertions. The constructor
 * makes the directories, enters the LORD directory and writes every default file; a test then
 * replaces what it needs through the Write helpers. Run starts the game on those files, while
 * LoadedGame fills a Game in memory so that a test can call single parts of it. Host, Resident and
 * Config read the disk on each call, so they show what was stored and not what a Game still holds.
 */
#include "tests/game/town_fixture.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "common/files.h"
#include "common/record_io.h"
#include "game/day_change.h"
#include "game/run.h"

namespace welk {

bool HasShape(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    // Reached only with equal lengths, so pattern[i] is in range. The condition is true for a
    // mismatch: "#%" accepts "7F", but rejects "F7" at the first character and "7f" at the second.
    if (pattern[i] == '#' ? !digit : pattern[i] == '%' ? !(digit || (c >= 'A' && c <= 'F')) : c != pattern[i]) {
      return false;
    }
  }
  return true;
}

HostPlayer TestPlayer(const std::string& name, int16_t level) {
  HostPlayer p;
  p.name = name;
  p.level = level;
  p.hit_points = p.hit_max = 50;
  p.gold = 1000;
  p.bank = 2000;
  p.gems = 5;
  // Player numbers start at 0, so "no spouse" has to be -1; 0 would marry the player to Alice.
  p.married_to = -1;
  p.weapon_name = "Short Sword";
  p.armour_name = "Leather Vest";
  return p;
}

ResidentRecord FreshResident() {
  ResidentRecord r;
  r.name = "`7Unknown";
  r.house_type = kNoHouse;
  r.house_name = "`7UNUSED";
  r.last_robbed = -1;
  r.last_stolen = -1;
  r.married_to = -1;
  return r;
}

TownTest::TownTest()
    : root(temp.dir()),
      lord_dir(WithSeparator(temp / "lord")),
      module_dir(lord_dir + "welkmo" + kPathSeparator) {
  std::filesystem::create_directories(module_dir);
  // Needs the directory created just above. The member is declared last and so destroyed first,
  // before temp.
  in_lord_dir_ = std::make_unique<testing::ChangeDir>(lord_dir);

  WritePlayers({TestPlayer("Alice"), TestPlayer("Bob"), TestPlayer("Carol")});
  WriteTextLines(Lord("info.1"), {"1", "3", "RIP NO", "NO", "60", "`%Bob", "Bob", "Smith"});
  WriteTextLines(Lord("time.dat"), {"10"});
  WriteTextLines(Lord("node1.dat"), {"**Node data for node 1", "BBSTYPE DOOR32"});

  ConfigRecord config;
  config.data_version = 20;
  config.max_house_level = 6;
  config.host_day = 10;
  WriteConfig(config);
  CreateRecordFile(Module("wplayer.dat"), std::vector<ResidentRecord>(kMaxPlayers, FreshResident()));
  std::vector<HouseType> houses(kMaxHouseTypes);
  for (int n = 0; n < kMaxHouseTypes; ++n) {
    houses[n].name = "House " + std::to_string(n);
    houses[n].cost = 1000 * (n + 1);
    houses[n].available = 1;
  }
  CreateRecordFile(Module("houses.dat"), houses);
  const LocalTime today = MemEnv().now;
  WriteTextLines(Module("wtime.dat"), {DayKey(today), DateLine(today)});
}

std::string TownTest::Lord(const std::string& name) const { return lord_dir + name; }
std::string TownTest::Module(const std::string& name) const { return module_dir + name; }

// A player's position in the vector becomes the player number.
void TownTest::WritePlayers(const std::vector<HostPlayer>& players) const {
  CreateRecordFile(Lord("player.dat"), players);
}

void TownTest::WriteResident(int n, const ResidentRecord& resident) const {
  WriteRecord(Module("wplayer.dat"), n, resident);
}

void TownTest::WriteConfig(const ConfigRecord& config) const {
  CreateRecordFile(Module("welkmo.dat"), std::vector<ConfigRecord>{config});
}

std::string TownTest::ReadText(const std::string& path) const {
  return testing::FileBytes(ResolveFileName(path));
}

ResidentRecord TownTest::BobsSpouseChanged(int32_t safe_gold, int32_t bank_gold,
                                           int16_t level) const {
  HostPlayer bob = TestPlayer("Bob", level);
  // The two files disagree on purpose: player.dat names Carol (2), the resident record below names
  // Alice (0).
  bob.married_to = 2;
  WritePlayers({TestPlayer("Alice"), bob, TestPlayer("Carol")});
  ResidentRecord home = FreshResident();
  home.house_type = 2;
  home.owns_house = 1;
  home.married_to = 0;
  home.safe_gold = safe_gold;
  home.bank_gold = bank_gold;
  WriteResident(1, home);
  return home;
}

void TownTest::WriteTodaysDayKey() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 arrives as 124, 2, 5. The fixed
  // noon makes the result depend on the date alone.
  const LocalTime today{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 12, 0, 0};
  WriteTextLines(Module("wtime.dat"), {DayKey(today), DateLine(today)});
}

HostPlayer TownTest::Host(int n) const { return ReadRecord<HostPlayer>(Lord("player.dat"), n); }
ResidentRecord TownTest::Resident(int n) const {
  return ReadRecord<ResidentRecord>(Module("wplayer.dat"), n);
}
ConfigRecord TownTest::Config() const { return ReadRecord<ConfigRecord>(Module("welkmo.dat"), 0); }

int TownTest::Run(MemEnv& env, const std::vector<std::string>& args) const {
  return RunGame(args, env, module_dir);
}

std::unique_ptr<Game> TownTest::LoadedGame(Env& env, int16_t player) const {
  auto game = std::make_unique<Game>(env);
  game->module_dir = module_dir;
  game->node = "1";
  game->player_number = player;
  // Working copy and base start equal, so that a later store can tell this visit's changes from
  // the disk's: gold 1050 over a base of 1000 counts as 50 more.
  game->config = game->config_base = Config();
  game->host = game->host_base = Host(player);
  game->resident = game->resident_base = Resident(player);
  game->config_loaded = game->host_loaded = game->resident_loaded = true;
  const auto houses = ReadRecords<HouseType>(Module("houses.dat"), kMaxHouseTypes);
  // std::copy does not grow its target, so house_table must already have room for every type read.
  std::copy(houses.begin(), houses.end(), game->house_table.begin());
  return game;
}

}  // namespace welk
