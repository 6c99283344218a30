// The day-change walk over all 150 residents, every one above the level
// limit, so each day change also sends 150 thug mails. The walk holds the
// lock of wplayer.dat, which other nodes break after ~450 ms: prints the
// median time of the walk and its share of that window, and the median of
// the whole day change with the mails (sent after the lock is released).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/files.h"
#include "common/mail.h"
#include "common/record_io.h"
#include "game/day_change.h"
#include "game/game.h"
#include "helpers/memenv/memenv.h"
#include "tests/common/support.h"

namespace {

constexpr int kRuns = 50;
constexpr double kStaleLockMillis = 450.0;

double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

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

  std::vector<double> walks;
  std::vector<double> day_changes;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<ThugMail> mails;
    auto start = std::chrono::steady_clock::now();
    WalkResidents(game, &mails);
    walks.push_back(MillisSince(start));

    DeleteIfExists(JoinPath(module_dir, "wtime.dat"));
    for (int n = 0; n < kMaxPlayers; ++n) DeleteIfExists(MailFileName(static_cast<int16_t>(n)));
    start = std::chrono::steady_clock::now();
    DayChange(game);
    day_changes.push_back(MillisSince(start));
  }
  const double walk = Median(walks);
  std::printf("walk of 150 residents under the lock of wplayer.dat: median %.3f ms over %d runs\n",
              walk, kRuns);
  std::printf("share of the %.0f ms stale-lock window: %.2f%%\n", kStaleLockMillis,
              100.0 * walk / kStaleLockMillis);
  std::printf("whole day change with 150 fresh thug mails: median %.3f ms\n", Median(day_changes));
  return 0;
}
