// A married couple's shared safe used from two machines at once while
// machine A's share is slow: every write, flush and rename of A's files
// takes 600-800 ms, as on a loaded share, so A's renewals of its locks come
// that late. Bob on machine A deposits 1,000 three times while Carol on
// machine B takes 1,000 out every quarter second meanwhile. A live holder
// keeps its locks however slow its writes, so no gold is made or lost: Bob's
// and Carol's pockets and the safe add up to what they held at the start,
// and both copies of the safe agree.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/share/two_machines.h"

namespace welk {
namespace {

constexpr char kVersionScreen[] = "bug reports!";
constexpr char kHouseMenu[] = "What is your wish";
constexpr char kPause[] = "MORE";

// Goes from the version screen into the house.
bool EnterHouse(testing::RealVisit& visit) {
  if (!visit.ReadUntil(kVersionScreen)) return false;
  visit.Send(" ");
  if (!visit.ReadUntil("Where do you wish to go")) return false;
  visit.Send("y");
  return visit.ReadUntil(kHouseMenu);
}

// One move of gold at the house menu: `key` (d or w), the amount, the pause.
bool MoveGold(testing::RealVisit& visit, const char* key, const char* prompt) {
  visit.Send(key);
  if (!visit.ReadUntil(prompt)) return false;
  visit.Send("1000\r");
  if (!visit.ReadUntil(kPause)) return false;
  visit.Send(" ");
  return visit.ReadUntil(kHouseMenu);
}

class SlowShareOverSshfsTest : public TwoMachinesTest {};

TEST_F(SlowShareOverSshfsTest, ALiveHolderOnASlowShareKeepsItsLocksAndTheSafeStaysExact) {
  HouseStart start;
  start.gold = 50000;
  start.safe_gold = 20000;
  start.house_type = 4;
  MoveIn(start);
  WriteTodaysDayKey();
  const int64_t total = Ledger();

  testing::RealVisit bob(ProgramOnA(), 1, MachineA(testing::SlowWrites(600, 800)));
  testing::RealVisit carol(Module("welkmo"), 2, MachineB());
  std::atomic<bool> bob_in_house{false};
  std::atomic<bool> bob_done{false};
  int carol_moves = 0;
  bool carol_ok = true;
  std::thread carols_side([&] {
    carol_ok = EnterHouse(carol);
    while (!bob_in_house && !bob_done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (carol_ok && !bob_done && carol_moves < 20) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      carol_ok = MoveGold(carol, "w", "Enter Amount to withdraw");
      ++carol_moves;
    }
    carol.CloseInput();
  });
  bool bob_ok = EnterHouse(bob);
  bob_in_house = true;
  for (int n = 0; bob_ok && n < 3; ++n) bob_ok = MoveGold(bob, "d", "Enter amount you wish to deposit");
  bob_done = true;
  bob.CloseInput();
  carols_side.join();
  EXPECT_TRUE(bob_ok) << bob.screen();
  EXPECT_TRUE(carol_ok) << carol.screen();
  EXPECT_EQ(bob.Wait(), 0);
  EXPECT_EQ(carol.Wait(), 0);
  EXPECT_GE(carol_moves, 3) << "Carol's moves did not run beside Bob's";
  EXPECT_EQ(Ledger(), total)
      << "Bob " << Host(1).gold << ", Carol " << Host(2).gold << ", the safe " << Resident(1).safe_gold << " after "
      << carol_moves << " moves of Carol's";
  EXPECT_EQ(Resident(1).safe_gold, Resident(2).safe_gold);
  EXPECT_EQ(ReadText(Lord("ERROR.LOG")), "");
}

}  // namespace
}  // namespace welk
