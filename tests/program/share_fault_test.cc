// A node on another machine that dies or freezes in the middle of a move.
//
// Bob plays in the real welkmo on "machine A": its own UTS namespace with
// its own host name, so its locks are another machine's to the test's node
// (broken only after 5 s without a renewal). A test shim holds one call of
// the move open for a moment (a flush, a write, a rename, a removal), and
// in that moment Bob's node is killed (SIGKILL) or frozen (SIGSTOP, as a
// share that stops answering). Carol's node here then moves gold through
// the safe she shares with Bob, breaking Bob's locks, and a frozen node is
// let go again (SIGCONT). Whatever the moment: no gold is made or lost,
// both copies of the safe agree, no journal, mark or new file is left, and
// Bob's caller is told the truth.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/files.h"
#include "store/lock_file.h"
#include "game/day_change.h"
#include "game/shared_house.h"
#include "game/town_records.h"
#include "tests/fixtures/house_fixture.h"
#include "tests/fixtures/real_program.h"
#include "tests/store/support.h"

namespace welk {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kStartGold = 100000;
constexpr int32_t kBobsMove = 1000;
constexpr int32_t kCarolsMove = 100;

enum class Fault { kKill, kFreeze };
// Who puts a killed node's move back: Carol's node on this machine, or
// Bob's own next start on machine A.
enum class Recovery { kOtherMachine, kNextStart };

struct Moment {
  const char* name;
  bool withdraw;      // else a deposit: the pocket first, then the safe
  const char* hold;  // the shim's WELK_HOLD
  Fault fault;
  Recovery recovery = Recovery::kOtherMachine;
};

void PrintTo(const Moment& m, std::ostream* out) { *out << m.name; }

// Carol's deposit of 100 and withdrawal of 50 through the shared safe,
// each one move on her node.
void CarolsMoves(Game& game) {
  for (const int32_t amount : {kCarolsMove, -kCarolsMove / 2}) {
    ChangeTownRecords(game, TownFiles::kBoth, amount > 0 ? WriteFirst::kHost : WriteFirst::kResident,
                      [&](TownRecords& r) {
                        r.CallerHost().gold -= amount;
                        r.CallerResident().safe_gold += amount;
                        UpdateSpouseRecord(game, r, SafeMove(amount, 0));
                        return true;
                      });
  }
}

// A program that starts welkmo in a UTS namespace of its own named
// machine-a; an empty text when this machine can make one, else why not.
std::string MachineAWrapper(const std::string& module_dir, std::string* why_not) {
  if (std::system("unshare -u true >/dev/null 2>&1") != 0) {
    *why_not = "no UTS namespace can be made here (unshare -u needs root)";
    return std::string();
  }
  const std::string path = module_dir + "welkmo-on-machine-a";
  testing::PutFile(path, "#!/bin/sh\nexec unshare -u /bin/sh -c 'hostname machine-a && exec \"$0\" \"$@\"' " +
                             module_dir + "welkmo \"$@\"\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

class ShareFaultTest : public HouseTest, public ::testing::WithParamInterface<Moment> {
 protected:
  void SetUp() override {
    MoveInWithEqualPurses(kStartGold);
    WriteTodaysDayKey();
    testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  }

  // Carol's node here: a deposit and a withdrawal through the shared safe.
  void CarolPlays() {
    testing::SleepingEnv env;
    auto game = LoadedGame(env, 2);
    CarolsMoves(*game);
  }

  // What the directories hold that is no data file's: journals, their
  // marks, new files of replacements, locks.
  std::vector<std::string> LeftOver() const {
    std::vector<std::string> left;
    for (const std::string& dir : {lord_dir, module_dir}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".j~") != std::string::npos || IsReplacementName(name) ||
            (name.size() > 1 && name.back() == 'X')) {
          left.push_back(name);
        }
      }
    }
    return left;
  }
};

// Bob's visit up to his move: the deposit or withdrawal of 1,000 asked.
void AskForTheMove(testing::RealVisit& visit, bool withdraw) {
  const std::string stuck = visit.Follow({{"bug reports!", " "},
                                          {"Where do you wish to go", "y"},
                                          {"What is your wish", withdraw ? "w" : "d"},
                                          {withdraw ? "withdraw(" : "deposit(", std::to_string(kBobsMove) + "\r"}});
  ASSERT_EQ(stuck, "") << visit.screen();
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

bool WaitForFile(const std::string& path, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST_P(ShareFaultTest, NoGoldIsMadeOrLostAndTheCallerIsToldTheTruth) {
  const Moment& m = GetParam();
  std::string why_not;
  const std::string machine_a = MachineAWrapper(module_dir, &why_not);
  if (machine_a.empty()) GTEST_SKIP() << why_not;
  const int64_t before = Ledger();
  const std::string note = root + "paused";

  std::string screen;
  int exit_code = -1;
  bool carol_played = false;
  {
    testing::ScopedEnvironment vars;
    vars.Preload(WELK_SLOW_SHARE_SHIM);
    vars.Set("WELK_HOLD", m.hold);
    vars.Set("WELK_HOLD_NOTE", note);
    vars.Set("WELK_HOLD_MILLIS", "2000");
    testing::RealVisit visit(machine_a, 1);
    AskForTheMove(visit, m.withdraw);
    ASSERT_TRUE(WaitForFile(note, 20)) << "the move never reached " << m.hold << "\n" << visit.screen();
    if (m.fault == Fault::kKill) {
      visit.Kill(SIGKILL);
      exit_code = visit.Wait();
      screen = visit.screen();
    } else {
      visit.Kill(SIGSTOP);
      CarolPlays();  // breaks Bob's silent locks after 5 s each
      carol_played = true;
      visit.Kill(SIGCONT);
      visit.ReadUntil("What is your wish");
      visit.CloseInput();
      exit_code = visit.Wait();
      screen = visit.screen();
    }
  }
  if (m.fault == Fault::kKill) {
    EXPECT_EQ(exit_code, 1000 + SIGKILL);
    if (m.recovery == Recovery::kNextStart) {
      // Bob's next visit on machine A: its start breaks the dead node's
      // locks (a dead holder of this machine) and puts its move back.
      testing::RealVisit next(machine_a, 1);
      EXPECT_TRUE(next.ReadUntil("bug reports!")) << next.screen();
      next.CloseInput();
      EXPECT_EQ(next.Wait(), 0) << next.screen();
      EXPECT_TRUE(LeftOver().empty()) << Joined(LeftOver());
    }
    CarolPlays();
    carol_played = true;
  }
  ASSERT_TRUE(carol_played);

  // The ledger exact, the copies agreeing, nothing left behind.
  EXPECT_EQ(Ledger(), before) << screen;
  EXPECT_EQ(Resident(1).safe_gold, Resident(2).safe_gold) << "the two copies of the safe";
  EXPECT_EQ(Host(2).gold, kStartGold - kCarolsMove / 2) << "Carol's moves stand";
  EXPECT_TRUE(LeftOver().empty()) << Joined(LeftOver());
  // Bob's move happened whole or not at all, and in the freeze his caller
  // heard which.
  const bool moved = Host(1).gold != kStartGold;
  EXPECT_EQ(Host(1).gold, moved ? kStartGold + (m.withdraw ? kBobsMove : -kBobsMove) : kStartGold);
  if (m.fault == Fault::kFreeze) {
    EXPECT_EQ(exit_code, 0) << screen;
    const bool told_nothing = screen.find("so nothing was moved.") != std::string::npos;
    EXPECT_EQ(told_nothing, !moved) << screen;
    EXPECT_EQ(screen.find("could not be finished"), std::string::npos) << screen;
    if (!moved) {
      const std::string log = ReadText(Lord("ERROR.LOG"));
      EXPECT_NE(log.find("another node took it"), std::string::npos) << log;
    }
  }
}

// The moments of a deposit (player.dat's record written in place first,
// then wplayer.dat replaced: a new file flushed and renamed over it) and of
// a withdrawal (the other way round), each with the journals written
// before and removed after. A freeze inside the in-place write of the
// pocket is left out: that instant is the one a late write can still land
// in (town_records.cc says why).
const Moment kMoments[] = {
    {"DepositKilledAtTheNewSafesFlush", false, "fsync:wplayer.dat.~", Fault::kKill},
    {"DepositKilledAtTheSafesJournal", false, "rename:wplayer.dat.j~", Fault::kKill},
    {"DepositKilledAtTheCommitJournal", false, "rename:player.dat.j~", Fault::kKill},
    {"DepositKilledAtThePocketsWrite", false, "write:player.dat$", Fault::kKill},
    {"DepositKilledBetweenTheTwoFiles", false, "rename:wplayer.dat$", Fault::kKill},
    {"DepositKilledBetweenTheTwoFilesNextStart", false, "rename:wplayer.dat$", Fault::kKill, Recovery::kNextStart},
    {"DepositKilledAtTheCommit", false, "unlink:player.dat.j~", Fault::kKill},
    {"DepositKilledAfterTheCommit", false, "unlink:wplayer.dat.j~", Fault::kKill},
    {"WithdrawalKilledAtTheSafesJournal", true, "rename:wplayer.dat.j~", Fault::kKill},
    {"WithdrawalKilledAtTheSafesRename", true, "rename:wplayer.dat$", Fault::kKill},
    {"WithdrawalKilledBetweenTheTwoFiles", true, "write:player.dat$", Fault::kKill},
    {"WithdrawalKilledBetweenTheTwoFilesNextStart", true, "write:player.dat$", Fault::kKill, Recovery::kNextStart},
    {"WithdrawalKilledAtTheCommit", true, "unlink:player.dat.j~", Fault::kKill},
    {"DepositFrozenAtTheNewSafesFlush", false, "fsync:wplayer.dat.~", Fault::kFreeze},
    {"DepositFrozenAtTheSafesJournal", false, "rename:wplayer.dat.j~", Fault::kFreeze},
    {"DepositFrozenAtTheCommitJournal", false, "rename:player.dat.j~", Fault::kFreeze},
    {"DepositFrozenBetweenTheTwoFiles", false, "rename:wplayer.dat$", Fault::kFreeze},
    {"DepositFrozenAtTheCommit", false, "unlink:player.dat.j~", Fault::kFreeze},
    {"DepositFrozenAfterTheCommit", false, "unlink:wplayer.dat.j~", Fault::kFreeze},
    {"WithdrawalFrozenAtTheNewSafesFlush", true, "fsync:wplayer.dat.~", Fault::kFreeze},
    {"WithdrawalFrozenAtTheSafesJournal", true, "rename:wplayer.dat.j~", Fault::kFreeze},
    {"WithdrawalFrozenAtTheCommitJournal", true, "rename:player.dat.j~", Fault::kFreeze},
    {"WithdrawalFrozenAtTheSafesRename", true, "rename:wplayer.dat$", Fault::kFreeze},
    {"WithdrawalFrozenAtTheCommit", true, "unlink:player.dat.j~", Fault::kFreeze},
    {"WithdrawalFrozenAfterTheCommit", true, "unlink:wplayer.dat.j~", Fault::kFreeze},
};

INSTANTIATE_TEST_SUITE_P(Moments, ShareFaultTest, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });


// The day change on machine A, frozen or killed at a moment of it while
// Carol's node here starts (its own day change, then moves through the
// safe). Bob's bank of 100,000 gets one day's interest, 105,000, and the
// one resident the thugs visit gets one mail: whichever node's day was
// published, once.
struct DayMoment {
  const char* name;
  const char* hold;  // the shim's WELK_HOLD
  Fault fault;
};

void PrintTo(const DayMoment& m, std::ostream* out) { *out << m.name; }

class DayShareFaultTest : public HouseTest, public ::testing::WithParamInterface<DayMoment> {
 protected:
  void SetUp() override {
    HouseStart start;
    start.gold = kStartGold;
    start.safe_gold = kStartGold;
    start.bank_gold = kStartGold;
    start.house_type = 4;
    MoveIn(start);
    // Alice has outgrown the town: the thugs come to her.
    ResidentRecord alice = FreshResident();
    alice.name = "Alice";
    alice.host_level = 12;
    WriteResident(0, alice);
    const LocalTime yesterday = LocalDay(std::time(nullptr) - 24 * 3600);
    WriteTextLines(Module("wtime.dat"), {DayKey(yesterday), DateLine(yesterday)});
    testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  }

  // Carol's node starting here: its day change, then a deposit and a
  // withdrawal through the shared safe.
  void CarolStarts() {
    testing::SleepingEnv env;
    env.now = LocalDay(std::time(nullptr));
    auto game = LoadedGame(env, 2);
    DayChange(*game);
    CarolsMoves(*game);
  }

};

TEST_P(DayShareFaultTest, TheDayIsGivenOnceWithOneThugMail) {
  const DayMoment& m = GetParam();
  const int32_t carols_gold = Host(2).gold;
  std::string why_not;
  const std::string machine_a = MachineAWrapper(module_dir, &why_not);
  if (machine_a.empty()) GTEST_SKIP() << why_not;
  const std::string note = root + "paused";
  std::string screen;
  int exit_code = -1;
  {
    testing::ScopedEnvironment vars;
    vars.Preload(WELK_SLOW_SHARE_SHIM);
    vars.Set("WELK_HOLD", m.hold);
    vars.Set("WELK_HOLD_NOTE", note);
    vars.Set("WELK_HOLD_MILLIS", "2000");
    testing::RealVisit visit(machine_a, 1);
    ASSERT_TRUE(visit.ReadUntil("bug reports!")) << visit.screen();
    visit.Send(" ");
    ASSERT_TRUE(WaitForFile(note, 20)) << "the day change never reached " << m.hold << "\n" << visit.screen();
    if (m.fault == Fault::kKill) {
      visit.Kill(SIGKILL);
      EXPECT_EQ(visit.Wait(), 1000 + SIGKILL);
      CarolStarts();
    } else {
      visit.Kill(SIGSTOP);
      CarolStarts();  // breaks the frozen node's locks after 5 s each
      visit.Kill(SIGCONT);
      visit.ReadUntil("Where do you wish to go");
      visit.CloseInput();
      exit_code = visit.Wait();
      EXPECT_EQ(exit_code, 0) << visit.screen();
    }
    screen = visit.screen();
  }
  EXPECT_EQ(Resident(1).bank_gold, 105000) << "one day's interest";
  EXPECT_EQ(ThugMails(), 1);
  EXPECT_EQ(ReadTextLines(Module("wtime.dat")).value_or(std::vector<std::string>{}).at(1),
            DateLine(LocalDay(std::time(nullptr))));
  // Carol's moves through the safe stand, in both copies.
  EXPECT_EQ(Resident(1).safe_gold, Resident(2).safe_gold);
  EXPECT_EQ(Resident(1).safe_gold, kStartGold + kCarolsMove / 2);
  EXPECT_EQ(Host(2).gold, carols_gold - kCarolsMove / 2);
  for (const std::string& dir : {lord_dir, module_dir}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.find(".j~") == std::string::npos && !IsReplacementName(name)) << name;
    }
  }
  if (m.fault == Fault::kFreeze) {
    const std::string log = ReadText(Lord("ERROR.LOG"));
    EXPECT_NE(log.find("this node's day change was dropped"), std::string::npos) << log;
  }
}

// Frozen after judging the day new, before reading wplayer.dat (the config
// record's write comes in between); frozen with the new wplayer.dat built
// and the journal written, the day key not yet renamed; killed between the
// day key's rename and wplayer.dat's.
const DayMoment kDayMoments[] = {
    {"FrozenBeforeItsRead", "write:welkmo.dat$", Fault::kFreeze},
    {"FrozenAfterItsBuild", "rename:wtime.dat$", Fault::kFreeze},
    {"FrozenBetweenItsTwoPublications", "rename:wplayer.dat$", Fault::kFreeze},
    {"KilledBetweenItsTwoPublications", "rename:wplayer.dat$", Fault::kKill},
    {"KilledAfterItsBuild", "rename:wtime.dat$", Fault::kKill},
};

INSTANTIATE_TEST_SUITE_P(DayMoments, DayShareFaultTest, ::testing::ValuesIn(kDayMoments),
                         [](const ::testing::TestParamInfo<DayMoment>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace welk
