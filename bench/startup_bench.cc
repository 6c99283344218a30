// Start-up to the first screen: a whole RunGame in-process, from the call to
// the version screen's pause (the caller's first key), with 150 host players,
// the resident file and the house file to load. Prints the median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/files.h"
#include "common/record_io.h"
#include "game/day_change.h"
#include "game/run.h"
#include "helpers/memenv/memenv.h"
#include "tests/common/support.h"

namespace {

constexpr int kRuns = 50;

}  // namespace

int main() {
  using namespace welk;
  testing::TempDir lord;
  testing::ChangeDir in_lord(lord.dir());
  const std::string module_dir = lord / "welkmo/";
  std::filesystem::create_directories(module_dir);

  std::vector<HostPlayer> players(kMaxPlayers);
  for (int n = 0; n < kMaxPlayers; ++n) {
    players[n].name = "Player " + std::to_string(n);
    players[n].married_to = -1;
    players[n].level = 3;
  }
  CreateRecordFile("player.dat", players);
  WriteTextLines("info.1", {"7", "3", "RIP NO", "NO", "60", "`%Player 7"});
  WriteTextLines("time.dat", {"10"});
  ConfigRecord config;
  config.max_house_level = 6;
  config.host_day = 10;
  CreateRecordFile(JoinPath(module_dir, "welkmo.dat"), std::vector<ConfigRecord>{config});
  ResidentRecord resident;
  resident.house_type = kNoHouse;
  resident.married_to = -1;
  CreateRecordFile(JoinPath(module_dir, "wplayer.dat"),
                   std::vector<ResidentRecord>(kMaxPlayers, resident));
  CreateRecordFile(JoinPath(module_dir, "houses.dat"), std::vector<HouseType>(kMaxHouseTypes));
  const LocalTime today = MemEnv().now;
  WriteTextLines(JoinPath(module_dir, "wtime.dat"), {DayKey(today), DateLine(today)});

  std::vector<double> millis;
  for (int run = 0; run < kRuns; ++run) {
    MemEnv env;  // no keys: the run ends at the first one
    std::chrono::steady_clock::time_point shown;
    env.before_key = [&](int) { shown = std::chrono::steady_clock::now(); };
    const auto start = std::chrono::steady_clock::now();
    RunGame({"1"}, env, module_dir);
    const std::chrono::duration<double, std::milli> took = shown - start;
    millis.push_back(took.count());
  }
  std::sort(millis.begin(), millis.end());
  std::printf("start-up to the version screen: median %.3f ms over %d runs (min %.3f, max %.3f)\n",
              millis[millis.size() / 2], kRuns, millis.front(), millis.back());
  return 0;
}
