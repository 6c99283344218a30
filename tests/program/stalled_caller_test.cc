// A caller who stops reading harms nobody else: the real welkmo in a move
// that meets another node's lock, its caller's output pipe full, keeps no
// lock while the pipe stays full, and another node's visit gets in and ends
// as usual; the stalled caller's hang-up then ends that visit with its
// records written back once.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class StalledCallerTest : public TownTest {
 protected:
  void SetUp() override {
    WriteTodaysDayKey();
    for (int node : {1, 2}) {
      testing::InstallForStdioVisits(lord_dir, module_dir, node);
      const int player = node == 1 ? 1 : 2;
      WriteTextLines(Lord("info." + std::to_string(node)),
                     {std::to_string(player), "3", "RIP NO", "NO", "60", Host(player).name});
    }
    std::vector<HostPlayer> players = {TestPlayer("Alice"), TestPlayer("Bob"), TestPlayer("Carol")};
    players[1].gold = 3000;
    WritePlayers(players);
    std::vector<HouseType> houses = ReadRecords<HouseType>(Module("houses.dat"), kMaxHouseTypes);
    houses[0].max_safe_gold = 100000;
    CreateRecordFile(Module("houses.dat"), houses);
    ResidentRecord home = FreshResident();
    home.owns_house = 1;
    home.house_type = 0;
    home.house_name = "Bobs Place";
    WriteResident(1, home);
  }
};

TEST_F(StalledCallerTest, AFullOutputPipeInAMoveKeepsNoOtherNodeWaiting) {
  testing::RealVisit bob(Module("welkmo"), 1);
  ASSERT_TRUE(bob.ReadUntil("bug reports!")) << bob.screen();
  bob.Send(" ");
  ASSERT_TRUE(bob.ReadUntil("Where do you wish to go")) << bob.screen();
  bob.Send("y");
  ASSERT_TRUE(bob.ReadUntil("What is your wish")) << bob.screen();
  bob.Send("d");
  ASSERT_TRUE(bob.ReadUntil("Enter amount you wish to deposit")) << bob.screen();
  bob.Send("2500");
  ASSERT_TRUE(bob.ReadUntil("2500")) << bob.screen();

  // Another node holds wplayer.dat for a moment while Bob's client stops
  // reading; his Enter starts the deposit, which takes player.dat and waits.
  {
    testing::SleepingEnv other_node;
    ScopedLock held(other_node, Module("wplayer.dat"), true);
    bob.FillOutput();
    bob.Send("\r");
    usleep(1000 * 1000);
  }

  const auto carl_start = Clock::now();
  testing::RealVisit carl(Module("welkmo"), 2);
  ASSERT_TRUE(carl.ReadUntil("bug reports!")) << "the second node did not get in: " << carl.screen();
  carl.Send(" ");
  ASSERT_TRUE(carl.ReadUntil("Where do you wish to go")) << carl.screen();
  carl.Send("r ");  // and the pause after it
  EXPECT_EQ(carl.WaitAtMost(20), 0) << carl.screen();
  const double carl_took = SecondsSince(carl_start);
  EXPECT_LT(carl_took, 5.0) << "the second node waited for the stalled caller's lock";
  EXPECT_FALSE(FileExists(Lord("ERROR.LOG"))) << ReadText(Lord("ERROR.LOG"));

  // Bob's output never drains: the BBS hangs up on him.
  const auto hang_up = Clock::now();
  bob.Kill(SIGHUP);
  EXPECT_EQ(bob.WaitAtMost(20), 0);
  const double bob_took = SecondsSince(hang_up);
  EXPECT_LT(bob_took, 5.0) << "the stalled send outlived the hang-up";
  EXPECT_EQ(Host(1).gold, 500);
  EXPECT_EQ(Resident(1).safe_gold, 2500);
  for (const std::string& lock : {LockName(Lord("player.dat")), LockName(Module("wplayer.dat")),
                                  LockName(Module("welkmo.dat"))}) {
    EXPECT_FALSE(FileExists(lock)) << lock;
  }
  std::printf("the second node's visit took %.2f s; the stalled caller ended %.2f s after the hang-up\n",
              carl_took, bob_took);
}

}  // namespace
}  // namespace welk
