// A move's journal put to use by whoever breaks a dead holder's locks: a
// holder (a forked process) writes a move over two files, one record in
// place and one file replaced, and dies at each step; the breaker takes the
// two locks, in either order, and finds the move put back whole, or kept
// whole when it was committed, with no journal, mark or new file left.
#include "store/move_journal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"
#include "helpers/memenv/memenv.h"
#include "tests/store/support.h"

namespace welk {
namespace {

constexpr int kSize = 4;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// How far the holder got before it died.
enum class Reached { kJournals, kFirstWritten, kBothWritten, kCommitRemoved, kDone };

struct Case {
  const char* name;
  Reached reached;
  bool second_lock_first;  // the breaker takes wplayer.dat's lock first
  bool moved;              // the move stands (committed)
};

TEST(MoveJournal, ADeadHoldersMoveIsPutBackWholeUnlessItWasCommitted) {
  const Case cases[] = {
      {"died with only the journals written", Reached::kJournals, false, false},
      {"died between the two files", Reached::kFirstWritten, false, false},
      {"died between the two files, the second lock broken first", Reached::kFirstWritten, true, false},
      {"died with both written, before the commit", Reached::kBothWritten, false, false},
      {"died with both written, the second lock broken first", Reached::kBothWritten, true, false},
      {"died after the commit, one journal left", Reached::kCommitRemoved, true, true},
      {"finished", Reached::kDone, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir tmp;
    const std::string first = tmp / "player.dat";
    const std::string second = tmp / "wplayer.dat";
    testing::PutFile(first, "aaaabbbbcccc");
    testing::PutFile(second, "ddddeeee");
    const pid_t holder = fork();
    if (holder == 0) {
      MemEnv env;
      const std::string first_lock = TakeLock(env, first, true);
      const std::string second_lock = TakeLock(env, second, true);
      PendingReplacement replaced(second, "ddddEEEE");
      JournalPart one{first, first_lock, kSize, {{1, Bytes("bbbb")}}, std::nullopt, ""};
      JournalPart two{second, second_lock, kSize, {{1, Bytes("eeee")}}, std::nullopt, replaced.fresh()};
      MoveJournal journal({one, two});
      journal.Write();
      if (c.reached >= Reached::kFirstWritten) WriteRawRecord(first, kSize, 1, Bytes("BBBB").data());
      if (c.reached >= Reached::kBothWritten) replaced.Commit();
      if (c.reached >= Reached::kCommitRemoved) std::filesystem::remove(JournalOf(first_lock));
      if (c.reached == Reached::kDone) journal.Commit();
      _exit(0);  // no release: the locks stay, as after a kill
    }
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    MemEnv env;
    if (c.second_lock_first) {
      ReleaseLock(TakeLock(env, second, true));
      ReleaseLock(TakeLock(env, first, true));
    } else {
      const std::string first_lock = TakeLock(env, first, true);
      ReleaseLock(TakeLock(env, second, true));
      ReleaseLock(first_lock);
    }
    EXPECT_EQ(testing::FileBytes(first), c.moved ? "aaaaBBBBcccc" : "aaaabbbbcccc");
    EXPECT_EQ(testing::FileBytes(second), c.moved ? "ddddEEEE" : "ddddeeee");
    for (const auto& entry : std::filesystem::directory_iterator(tmp.dir())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "player.dat" || name == "wplayer.dat") << name;
    }
  }
}

// Journals name their files as seen from their own directory, so a machine
// whose mount of the share lies elsewhere finds the same files.
TEST(MoveJournal, PathsAreSeenFromTheJournalsDirectory) {
  EXPECT_EQ(PathFrom("/bbs/lord/welkmore/", "/bbs/lord/player.dat"), "../player.dat");
  EXPECT_EQ(PathFrom("/bbs/lord/", "/bbs/lord/welkmore/wplayer.dat"), "welkmore/wplayer.dat");
  EXPECT_EQ(PathFrom("/bbs/lord/", "/bbs/lord/./player.dat"), "player.dat");
  EXPECT_EQ(PathFrom("/bbs/a/b/", "/bbs/c/d.dat"), "../../c/d.dat");
  EXPECT_EQ(PathFrom("/srv/", "/mnt/x.dat"), "/mnt/x.dat") << "nothing shared: the path as it is";
}

}  // namespace
}  // namespace welk
