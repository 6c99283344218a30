// The day-change walk over all 150 residents, every one above the level
// limit. The walk holds the lock of wplayer.dat, which other nodes break
// after ~450 ms: prints the median time of the walk beside its floor (one
// read of the file and its replacement by a flushed new file, done by a
// minimal program) and its share of that window. The whole day change with
// its mails, in a real visit, is measured by visit_bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/floor.h"
#include "store/files.h"
#include "store/record_io.h"
#include "game/day_change.h"
#include "game/game.h"
#include "helpers/memenv/memenv.h"
#include "tests/store/support.h"

namespace {

constexpr int kRuns = 50;
constexpr double kStaleLockMillis = 450.0;

}  // namespace

int main() {
  using namespace welk;
  testing::TempDir lord;
  testing::ChangeDir in_lord(lord.dir());
  const std::string module_dir = lord / "welkmo/";
  std::filesystem::create_directories(module_dir);

  ConfigRecord config;
  config.max_house_level = 6;
  CreateRecordFile(JoinPath(module_dir, "welkmo.dat"), std::vector<ConfigRecord>{config});
  ResidentRecord outgrown;
  outgrown.name = "`7Unknown";
  outgrown.house_type = kNoHouse;
  outgrown.married_to = -1;
  outgrown.host_level = 12;
  outgrown.bank_gold = 1000;
  outgrown.prayed = 1;
  CreateRecordFile(JoinPath(module_dir, "wplayer.dat"),
                   std::vector<ResidentRecord>(kMaxPlayers, outgrown));

  MemEnv env;
  Game game(env);
  game.module_dir = module_dir;
  game.config = game.config_base = config;
  game.config_loaded = true;

  const std::string residents = JoinPath(module_dir, "wplayer.dat");
  // The walk's file work with the fewest system calls.
  auto minimal_walk = [&] { bench::MinimalReplace(residents, testing::FileBytes(residents)); };
  std::vector<double> walks;
  std::vector<double> floors;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<ThugMail> mails;
    walks.push_back(bench::Micros([&] { WalkResidents(game, &mails); }) / 1000.0);
    floors.push_back(bench::Micros(minimal_walk) / 1000.0);
  }
  const double walk = bench::Median(walks);
  std::printf("walk of 150 residents under the lock of wplayer.dat: median %.3f ms over %d runs "
              "(floor %.3f ms, %.2fx)\n",
              walk, kRuns, bench::Median(floors), walk / bench::Median(floors));
  std::printf("share of the %.0f ms stale-lock window: %.2f%%\n", kStaleLockMillis,
              100.0 * walk / kStaleLockMillis);
  return 0;
}
