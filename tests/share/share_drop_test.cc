// A share that drops or freezes in the middle of a move, over a real
// network file system. Bob on machine A (welkmo run from the sshfs mount,
// its data there too) deposits 1,000 into the safe he shares with Carol;
// he is held between the move's two files: his pocket (player.dat) written,
// the safe's new wplayer.dat not yet renamed into place. Then the share is
// killed or frozen, and Carol on machine B (on the directory itself)
// withdraws 100 from the same safe: her node breaks Bob's locks after the
// 5 s another machine's lock is given and puts his move back from its
// journal. Whatever the fault: Bob's node ends with code 0 (never SIGBUS
// from its own code gone with the share), his caller hears the truth, no
// gold is made or lost, both copies of the safe agree and nothing of Bob's
// move is left on the directory. And the day change frozen over the share
// after its build while Carol starts: the day given once.
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/day_change.h"
#include "tests/share/two_machines.h"

namespace welk {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kStartGold = 100000;
constexpr int32_t kBobsDeposit = 1000;
constexpr int32_t kCarolsWithdrawal = 100;

enum class Fault { kDrop, kFreeze };

struct DropCase {
  const char* name;
  Fault fault;
  // How long Bob stays held after the share dropped: long enough for the
  // kernel to let go of the program's pages it may, so code not run yet
  // must come from the dead share unless the program kept it.
  int held_after_drop_ms;
};

void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }

class ShareDropTest : public TwoMachinesTest, public ::testing::WithParamInterface<DropCase> {
 protected:
  void SetUp() override {
    TwoMachinesTest::SetUp();
    if (IsSkipped()) return;
    MoveInWithEqualPurses(kStartGold);
    WriteTodaysDayKey();
    hold_dir = temp / "hold";
    fs::create_directories(hold_dir);
  }

  // Carol on machine B takes 100 from the shared safe; her move waits out
  // Bob's locks.
  void CarolWithdraws() {
    testing::RealVisit carol(Module("welkmo"), 2, MachineB());
    const std::string stuck = carol.Follow({{"bug reports!", " "},
                                            {"Where do you wish to go", "y"},
                                            {"What is your wish", "w"},
                                            {"withdraw(", std::to_string(kCarolsWithdrawal) + "\r"}});
    ASSERT_EQ(stuck, "") << carol.screen();
    ASSERT_TRUE(carol.ReadUntil("MORE")) << carol.screen();
    carol.CloseInput();
    EXPECT_EQ(carol.Wait(), 0) << carol.screen();
  }

  // What the directory holds that is no data file's: journals, new files
  // of replacements, locks.
  std::string LeftOver() const {
    std::string left;
    for (const std::string& dir : {lord_dir, module_dir}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".j~") != std::string::npos || IsReplacementName(name) ||
            (name.size() > 1 && name.back() == 'X')) {
          left += name + " ";
        }
      }
    }
    return left;
  }

  std::string hold_dir;
};

TEST_P(ShareDropTest, NoGoldIsMadeOrLostAndBobsCallerIsToldTheTruth) {
  const DropCase& c = GetParam();
  const int64_t before = Ledger();
  testing::RealVisit bob(ProgramOnA(), 1, MachineA(testing::HoldBefore("rename:wplayer.dat$", hold_dir)));
  const std::string stuck = bob.Follow({{"bug reports!", " "},
                                        {"Where do you wish to go", "y"},
                                        {"What is your wish", "d"},
                                        {"deposit(", std::to_string(kBobsDeposit) + "\r"}});
  ASSERT_EQ(stuck, "") << bob.screen();
  ASSERT_TRUE(testing::WaitForHold(hold_dir, 20)) << bob.screen();
  ASSERT_EQ(Host(1).gold, kStartGold - kBobsDeposit) << "the pocket is written before the hold";

  int bobs_code = -1;
  if (c.fault == Fault::kDrop) {
    share->Drop();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.held_after_drop_ms));
    testing::ReleaseHold(hold_dir);
    bob.ReadUntil("your SysOp has been told");
    bob.CloseInput();
    bobs_code = bob.WaitAtMost(20);
    CarolWithdraws();
  } else {
    share->Freeze();
    // Bob's rename goes out and waits in the frozen share.
    testing::ReleaseHold(hold_dir);
    CarolWithdraws();
    share->Thaw();
    bob.ReadUntil("What is your wish");
    bob.CloseInput();
    bobs_code = bob.WaitAtMost(20);
  }
  const std::string& screen = bob.screen();
  EXPECT_NE(bobs_code, 1000 + SIGBUS) << "the program lost its own code with the share\n" << screen;
  EXPECT_EQ(bobs_code, 0) << screen;

  // Bob's move put back whole by Carol's node, hers standing; the ledger
  // exact, the copies agreeing, nothing left.
  EXPECT_EQ(Host(1).gold, kStartGold) << screen;
  EXPECT_EQ(Host(2).gold, kStartGold + kCarolsWithdrawal);
  EXPECT_EQ(Resident(1).safe_gold, kStartGold - kCarolsWithdrawal);
  EXPECT_EQ(Resident(2).safe_gold, Resident(1).safe_gold) << "the two copies of the safe";
  EXPECT_EQ(Ledger(), before);
  EXPECT_EQ(LeftOver(), "");

  if (c.fault == Fault::kDrop) {
    // The share went with the move half done: Bob's node could not know
    // what the next node would make of it.
    EXPECT_EQ(screen.find("nothing was moved"), std::string::npos) << screen;
    EXPECT_NE(screen.find("so the move could not be finished; your SysOp has been told."), std::string::npos)
        << screen;
  } else {
    // Carol's node took the lock and put the move back before Bob's late
    // rename came: refused, and nothing of it stands.
    EXPECT_NE(screen.find("Another node took the lock of wplayer.dat"), std::string::npos) << screen;
    EXPECT_NE(screen.find("so nothing was moved."), std::string::npos) << screen;
    const std::string log = ReadText(Lord("ERROR.LOG"));
    EXPECT_NE(log.find("another node took it"), std::string::npos) << log;
  }
}

const DropCase kCases[] = {
    {"DroppedBetweenTheTwoFiles", Fault::kDrop, 0},
    {"DroppedWithTheProgramsPagesGone", Fault::kDrop, 1500},
    {"FrozenBetweenTheTwoFilesWhileCarolPlays", Fault::kFreeze, 0},
};

INSTANTIATE_TEST_SUITE_P(Faults, ShareDropTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// The day change on machine A, its new wplayer.dat built and its journal
// written, held before it renames the day key into place; the share frozen
// while Carol on machine B starts (breaking A's locks after 5 s, putting
// its part back and running the day herself); then the share thaws and A
// goes on. Bob's bank of 100,000 gets one day's interest, 105,000, and
// Alice, whom the thugs visit, gets one mail: only Carol's day stands.
class DayChangeOnShareTest : public TwoMachinesTest {};

TEST_F(DayChangeOnShareTest, FrozenAfterItsBuildWhileCarolStartsTheDayIsGivenOnce) {
  HouseStart start;
  start.bank_gold = kStartGold;
  MoveIn(start);
  ResidentRecord alice = FreshResident();
  alice.name = "Alice";
  alice.host_level = 12;  // outgrown the town: the thugs come to her
  WriteResident(0, alice);
  const LocalTime yesterday = LocalDay(std::time(nullptr) - 24 * 3600);
  WriteTextLines(Module("wtime.dat"), {DayKey(yesterday), DateLine(yesterday)});
  const std::string hold_dir = temp / "hold";
  fs::create_directories(hold_dir);

  testing::RealVisit bob(ProgramOnA(), 1, MachineA(testing::HoldBefore("rename:wtime.dat$", hold_dir)));
  ASSERT_TRUE(bob.ReadUntil("bug reports!")) << bob.screen();
  bob.Send(" ");
  ASSERT_TRUE(testing::WaitForHold(hold_dir, 20)) << bob.screen();
  share->Freeze();
  {
    testing::RealVisit carol(Module("welkmo"), 2, MachineB());
    ASSERT_TRUE(carol.ReadUntil("bug reports!")) << carol.screen();
    carol.Send(" ");
    ASSERT_TRUE(carol.ReadUntil("Where do you wish to go")) << carol.screen();
    carol.CloseInput();
    EXPECT_EQ(carol.Wait(), 0) << carol.screen();
  }
  share->Thaw();
  testing::ReleaseHold(hold_dir);
  bob.ReadUntil("Where do you wish to go");
  bob.CloseInput();
  EXPECT_EQ(bob.WaitAtMost(20), 0) << bob.screen();

  EXPECT_EQ(Resident(1).bank_gold, 105000) << "one day's interest";
  EXPECT_EQ(ThugMails(), 1);
  EXPECT_EQ(ReadTextLines(Module("wtime.dat")).value_or(std::vector<std::string>{}).at(1),
            DateLine(LocalDay(std::time(nullptr))));
  EXPECT_EQ(Resident(1).safe_gold, Resident(2).safe_gold);
  for (const std::string& dir : {lord_dir, module_dir}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.find(".j~") == std::string::npos && !IsReplacementName(name)) << name;
    }
  }
  const std::string log = ReadText(Lord("ERROR.LOG"));
  EXPECT_NE(log.find("this node's day change was dropped"), std::string::npos) << log;
}

}  // namespace
}  // namespace welk
