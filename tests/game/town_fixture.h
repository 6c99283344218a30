// A LORD directory and a module directory in a fresh temporary place, with
// the files a run needs, and the current directory set to the LORD directory
// for the fixture's lifetime.
//
// Defaults: player.dat with Alice (0), Bob (1, the caller in info.1) and
// Carol (2); time.dat 10; welkmo.dat with host_day 10 and max_house_level 6;
// wplayer.dat with 150 fresh residents; houses.dat with 26 types costing
// 1000 x (n + 1); wtime.dat already holding the MemEnv's default day, so a run
// does no day change unless a test removes it.
#ifndef WELKMORE_TESTS_GAME_TOWN_FIXTURE_H_
#define WELKMORE_TESTS_GAME_TOWN_FIXTURE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/records.h"
#include "game/game.h"
#include "helpers/memenv/memenv.h"
#include "tests/common/support.h"

namespace welk {

// `text` has the shape of `pattern`: "#" stands for a decimal digit, "%" for
// an upper-case hexadecimal digit, every other character for itself.
bool HasShape(std::string_view text, std::string_view pattern);

HostPlayer TestPlayer(const std::string& name, int16_t level = 3);
ResidentRecord FreshResident();

class TownTest : public ::testing::Test {
 protected:
  TownTest();

  // Full paths of files in the two directories.
  std::string Lord(const std::string& name) const;
  std::string Module(const std::string& name) const;

  void WritePlayers(const std::vector<HostPlayer>& players) const;
  void WriteResident(int n, const ResidentRecord& resident) const;
  void WriteConfig(const ConfigRecord& config) const;
  std::string ReadText(const std::string& path) const;  // "" when missing

  // Bob (player 1, level `level`) owns house type 2 (costing 3000) with
  // Alice as the spouse on record, while LORD now shows him married to Carol:
  // the house check sells the house, pausing before and after the payout
  // (1500 + safe_gold + bank_gold). Returns the resident record written.
  ResidentRecord BobsSpouseChanged(int32_t safe_gold, int32_t bank_gold, int16_t level = 3) const;

  // wtime.dat with the real clock's day, so a real program's visit runs no
  // day change.
  void WriteTodaysDayKey() const;

  HostPlayer Host(int n) const;
  ResidentRecord Resident(int n) const;
  ConfigRecord Config() const;

  // RunGame with the module directory of the fixture.
  int Run(MemEnv& env, const std::vector<std::string>& args = {"1"}) const;

  // A game for node 1 and player `player` with its records loaded the way
  // the start-up loads them (config, host, resident, merge bases) and the
  // house table.
  std::unique_ptr<Game> LoadedGame(Env& env, int16_t player = 1) const;

  testing::TempDir temp;
  std::string root;
  std::string lord_dir;    // ends with the separator
  std::string module_dir;  // ends with the separator

 private:
  std::unique_ptr<testing::ChangeDir> in_lord_dir_;
};

}  // namespace welk

#endif  // WELKMORE_TESTS_GAME_TOWN_FIXTURE_H_
