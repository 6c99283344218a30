// A town move works on the disk's current records, stores each change once
// and keeps a couple's two copies of the house in step, also across processes.
#include "game/town_records.h"

#include <filesystem>

#ifndef _WIN32  // the cases with several processes fork or mount
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fixtures/mounts.h"
#endif

#include "store/errors.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"
#include "game/caller_store.h"
#include "game/shared_house.h"
#include "tests/fixtures/town_fixture.h"
#include "tests/store/support.h"

namespace welk {
namespace {

class TownRecordsTest : public TownTest {
 protected:
  // Bob (1) and Carol (2) married, sharing a house with `safe` gold in both copies.
  void MarryBobAndCarol(int32_t safe) {
    HostPlayer bob = TestPlayer("Bob"), carol = TestPlayer("Carol");
    bob.married_to = 2;
    carol.married_to = 1;
    WritePlayers({TestPlayer("Alice"), bob, carol});
    for (int n : {1, 2}) {
      ResidentRecord home = FreshResident();
      home.owns_house = 1;
      home.house_type = 3;
      home.married_to = n == 1 ? 2 : 1;
      home.safe_gold = safe;
      WriteResident(n, home);
    }
  }

  // Takes `amount` out of the shared safe into the caller's pocket, as the
  // safe's withdrawal does; false when the disk's balance does not cover it.
  static bool Withdraw(Game& game, int32_t amount) {
    return ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kResident, [&](TownRecords& r) {
      if (r.CallerResident().safe_gold < amount) return false;
      r.CallerResident().safe_gold -= amount;
      r.CallerHost().gold += amount;
      UpdateSpouseRecord(game, r, SafeMove(-amount, 0));
      return true;
    });
  }
  static bool Deposit(Game& game, int32_t amount) {
    return ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& r) {
      if (r.CallerHost().gold < amount) return false;
      r.CallerHost().gold -= amount;
      r.CallerResident().safe_gold += amount;
      UpdateSpouseRecord(game, r, SafeMove(amount, 0));
      return true;
    });
  }
};

TEST_F(TownRecordsTest, AMoveSeesTheDisksBalanceAndIsCountedOnceAtTheExit) {
  MarryBobAndCarol(1000);
  MemEnv env;
  auto game = LoadedGame(env);
  game->host.gold += 50;  // a change of this visit not stored yet

  // Another node takes 600 out of Bob's safe meanwhile.
  UpdateRecord<ResidentRecord>(env, Module("wplayer.dat"), 1, true,
                               [](ResidentRecord& r) { r.safe_gold -= 600; });
  EXPECT_FALSE(Withdraw(*game, 1000));
  EXPECT_EQ(game->resident.safe_gold, 400);  // memory shows the disk's balance
  EXPECT_EQ(Resident(1).safe_gold, 400);
  EXPECT_EQ(Host(1).gold, 1000);             // a refusal writes nothing

  EXPECT_TRUE(Withdraw(*game, 400));
  EXPECT_EQ(Resident(1).safe_gold, 0);
  EXPECT_EQ(Resident(2).safe_gold, 600);  // Carol's copy loses the move, not Bob's whole balance
  EXPECT_EQ(Host(1).gold, 1000 + 50 + 400);

  StoreCallerResident(*game);
  StoreCallerHost(*game);
  EXPECT_EQ(Resident(1).safe_gold, 0);
  EXPECT_EQ(Host(1).gold, 1450);
}

// The other copy of the caller's house: the spouse's; after a divorce in
// LORD, the former spouse's until a forced sale; never a record that owns no
// house.
TEST_F(TownRecordsTest, AMoveReachesTheOtherCopyOnlyWhileItHoldsTheHouse) {
  struct Case {
    const char* name;
    bool married;            // in LORD
    int16_t carols_spouse;   // the spouse on Carol's record
    uint8_t carol_owns;
    int32_t carols_safe_after;
  };
  const Case cases[] = {
      {"married", true, 1, 1, 1300},
      {"divorced, Carol's sale still to come", false, 1, 1, 1300},
      {"divorced, Carol's sale made", false, -1, 1, 1000},
      {"married, Carol sold her copy at the office", true, 1, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarryBobAndCarol(1000);
    if (!c.married) {
      for (int n : {1, 2}) {
        HostPlayer p = Host(n);
        p.married_to = -1;
        WriteRecord(Lord("player.dat"), n, p);
      }
    }
    ResidentRecord carol = Resident(2);
    carol.married_to = c.carols_spouse;
    carol.owns_house = c.carol_owns;
    WriteResident(2, carol);
    MemEnv env;
    auto game = LoadedGame(env);
    ASSERT_TRUE(Deposit(*game, 300));
    EXPECT_EQ(Resident(1).safe_gold, 1300);
    EXPECT_EQ(Resident(2).safe_gold, c.carols_safe_after);
  }
}

TEST_F(TownRecordsTest, TheCallersOwnNumberIsTheCallersRecordAndOtherBytesStay) {
  MarryBobAndCarol(0);
  // A partial record at the end must survive the replacement of the file.
  const std::string tail = "\x01\x02\x03";
  testing::PutFile(Module("wplayer.dat"), testing::FileBytes(Module("wplayer.dat")) + tail);
  MemEnv env;
  auto game = LoadedGame(env);
  ASSERT_TRUE(ChangeTownRecords(*game, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& r) {
    r.Host(1).kids += 1;  // "another player" who is the caller
    r.CallerHost().kids += 1;
    r.Resident(0).safe_gold = 7;
    r.CallerResident().safe_gold = 9;
    return true;
  }));
  EXPECT_EQ(Host(1).kids, 2);
  EXPECT_EQ(game->host.kids, 2);
  StoreCallerHost(*game);
  EXPECT_EQ(Host(1).kids, 2);
  EXPECT_EQ(Resident(0).safe_gold, 7);
  EXPECT_EQ(Resident(1).safe_gold, 9);
  const std::string bytes = testing::FileBytes(Module("wplayer.dat"));
  EXPECT_EQ(bytes.size(), size_t{kMaxPlayers} * ResidentRecord::kSize + tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

// A node that waits only ~450 ms whatever a lock says breaks and takes one
// of the move's locks while the move is made: the move writes nothing, the
// caller is told in one line, and the error names the lock.
TEST_F(TownRecordsTest, AMoveThatLostALockWritesNothing) {
  struct Case {
    const char* name;
    bool withdraw;
    const char* lost;  // the data file whose lock is taken
    const char* told;  // the file the line names: the one to be written next
  };
  const Case cases[] = {
      {"deposit, the pocket's lock taken", false, "player.dat", "player.dat"},
      {"deposit, the safe's lock taken", false, "wplayer.dat", "player.dat"},
      {"withdrawal, the safe's lock taken", true, "wplayer.dat", "wplayer.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarryBobAndCarol(1000);
    MemEnv env;
    auto game = LoadedGame(env);
    // LORD's files are named from its directory, the current one.
    const std::string data = std::string(c.lost) == "player.dat" ? "player.dat" : Module("wplayer.dat");
    const std::string lock = LockName(data);
    try {
      ChangeTownRecords(*game, TownFiles::kBoth, c.withdraw ? WriteFirst::kResident : WriteFirst::kHost,
                        [&](TownRecords& r) {
                          const int32_t amount = c.withdraw ? -400 : 400;
                          r.CallerHost().gold -= amount;
                          r.CallerResident().safe_gold += amount;
                          UpdateSpouseRecord(*game, r, SafeMove(amount, 0));
                          env.millis += 500;  // held long enough to be broken
                          std::filesystem::remove(lock);  // the breaker's lock in its place
                          testing::PutFile(lock, "");
                          return true;
                        });
      FAIL() << "the move went on without its lock";
    } catch (const InternalError& error) {
      // The lock as taken: LORD's spelled from the current directory or in full.
      const std::string what = error.what();
      const std::string tail = lock.substr(lock.find_last_of('/') + 1) + ": another node took it before the move was written";
      EXPECT_EQ(what.rfind("lock ", 0), 0u) << what;
      EXPECT_TRUE(what.size() >= tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0)
          << what;
    }
    EXPECT_EQ(Host(1).gold, 1000);
    EXPECT_EQ(Resident(1).safe_gold, 1000);
    EXPECT_EQ(Resident(2).safe_gold, 1000);
    EXPECT_EQ(env.PlainOutput(), "Another node took the lock of " + std::string(c.told) + ", so nothing was moved.\r\n");
    EXPECT_TRUE(FileExists(lock)) << "the breaker's lock stays";
    EXPECT_EQ(testing::FileBytes(lock), "");
    std::filesystem::remove(lock);
  }
}

#ifndef _WIN32
TEST_F(TownRecordsTest, TwoSpousesOnTwoNodesKeepBothCopiesEqualToEveryMove) {
  MarryBobAndCarol(5000);
  constexpr int kRounds = 200;
  const pid_t carol = fork();
  if (carol == 0) {
    testing::SleepingEnv env;
    auto game = LoadedGame(env, 2);
    for (int i = 0; i < kRounds; ++i) {
      if (!Deposit(*game, 7)) _exit(1);
      if (!Withdraw(*game, 3)) _exit(1);
    }
    _exit(0);
  }
  testing::SleepingEnv env;
  auto game = LoadedGame(env, 1);
  int refused = 0;
  for (int i = 0; i < kRounds; ++i) {
    refused += Withdraw(*game, 11) ? 0 : 1;
    refused += Deposit(*game, 2) ? 0 : 1;
  }
  int status = 0;
  ASSERT_EQ(waitpid(carol, &status, 0), carol);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(refused, 0);
  const int32_t expected = 5000 + kRounds * (7 - 3 - 11 + 2);
  EXPECT_EQ(Resident(1).safe_gold, expected);
  EXPECT_EQ(Resident(2).safe_gold, expected);
  EXPECT_EQ(Host(1).gold + Host(2).gold, 2000 - kRounds * (7 - 3 - 11 + 2));
}

// A file of the move that cannot be written (here: made read-only under the
// program) moves nothing, whichever of the two files it is and whichever is
// written first: the file already written is put back, the caller is told
// which file failed, and the error goes on to the run's end.
TEST_F(TownRecordsTest, AFileThatCannotBeWrittenMovesNothing) {
  const std::string why_not = testing::OwnMountNamespace();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  struct Case {
    const char* name;
    bool withdraw;          // else a deposit, player.dat written first
    const char* read_only;  // "player.dat" or "wplayer.dat"
  };
  const Case cases[] = {
      {"withdrawal, the pocket fails after the safe", true, "player.dat"},
      {"deposit, the pocket fails first", false, "player.dat"},
      {"deposit, the safe fails after the pocket", false, "wplayer.dat"},
      {"withdrawal, the safe fails first", true, "wplayer.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarryBobAndCarol(1000);
    MemEnv env;
    auto game = LoadedGame(env);
    const std::string path = std::string(c.read_only) == "player.dat" ? Lord("player.dat") : Module("wplayer.dat");
    const std::string made = testing::MakeReadOnly(path);
    if (!made.empty()) GTEST_SKIP() << made;
    EXPECT_THROW(c.withdraw ? Withdraw(*game, 400) : Deposit(*game, 400), InternalError);
    ::umount2(path.c_str(), MNT_DETACH);
    EXPECT_EQ(Host(1).gold, 1000);
    EXPECT_EQ(Resident(1).safe_gold, 1000);
    EXPECT_EQ(Resident(2).safe_gold, 1000);
    EXPECT_EQ(env.PlainOutput(), std::string(c.read_only) + " could not be written, so nothing was moved.\r\n");
    EXPECT_FALSE(FileExists(LockName(Lord("player.dat"))));
    EXPECT_FALSE(FileExists(LockName(Module("wplayer.dat"))));
  }
}
#endif

}  // namespace
}  // namespace welk
