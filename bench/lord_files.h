// The files of LORD's directory that the benchmarks' visits play in: 150
// players "Player 0" to "Player 149" at level 3, none married, LORD's day
// counter at 10, and the module's configuration for that day.
#ifndef WELKMORE_BENCH_LORD_FILES_H_
#define WELKMORE_BENCH_LORD_FILES_H_

#include <string>
#include <vector>

#include "store/files.h"
#include "store/record_io.h"
#include "store/records.h"

namespace welk::bench {

// Writes player.dat and time.dat into `lord_dir` and welkmo.dat into
// `module_dir` (both "" or ending with the separator).
inline void WriteLordFiles(const std::string& lord_dir, const std::string& module_dir) {
  std::vector<HostPlayer> players(kMaxPlayers);
  for (int n = 0; n < kMaxPlayers; ++n) {
    players[n].name = "Player " + std::to_string(n);
    players[n].married_to = -1;
    players[n].level = 3;
  }
  CreateRecordFile(lord_dir + "player.dat", players);
  WriteTextLines(lord_dir + "time.dat", {"10"});
  ConfigRecord config;
  config.max_house_level = 6;
  config.host_day = 10;
  config.data_version = 20;
  CreateRecordFile(module_dir + "welkmo.dat", std::vector<ConfigRecord>{config});
}

}  // namespace welk::bench

#endif  // WELKMORE_BENCH_LORD_FILES_H_
