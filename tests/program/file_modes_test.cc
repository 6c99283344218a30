// Files the programs create are never world-writable: under umask 000 they
// get 0660, under 077 0600; a file rewritten whole keeps the mode it had.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/files.h"
#include "store/lock_file.h"
#include "store/mail.h"
#include "store/record_io.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// The umask of this process while the object lives (children inherit it).
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : before_(umask(mask)) {}
  ~ScopedUmask() { umask(before_); }

 private:
  mode_t before_;
};

class FileModesTest : public TownTest {};

TEST_F(FileModesTest, NewFilesAreTheOwnersAndTheGroupsOnlyAndReplacementsKeepTheirMode) {
  testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  chmod(Module("wplayer.dat").c_str(), 0640);
  for (const auto& [mask, expected] : {std::pair<mode_t, mode_t>{000, 0660}, {077, 0600}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const ScopedUmask umask_set(mask);
    for (const char* file : {"ERROR.LOG", "MAIL5.DAT", "new.log", "new.dat"}) DeleteIfExists(Lord(file));
    DeleteIfExists(Module("wtime.dat"));

    // In this process: a lock, a log appended to, a file replaced into being.
    {
      testing::SleepingEnv env;
      const ScopedLock lock(env, Lord("player.dat"), true);
      EXPECT_EQ(ModeOf(LockName(Lord("player.dat"))), expected) << "the lock";
    }
    AppendTextLines(Lord("new.log"), {"a line"});
    EXPECT_EQ(ModeOf(Lord("new.log")), expected) << "a log";
    WriteTextLines(Lord("new.dat"), {"a line"});
    EXPECT_EQ(ModeOf(Lord("new.dat")), expected) << "a new file";

    // A real visit on the town's first day with a resident the thugs visit:
    // wtime.dat and the mail are made, wplayer.dat is replaced and keeps its
    // mode. Then a start refused for its drop file: ERROR.LOG is made.
    ResidentRecord victim = FreshResident();
    victim.host_level = 9;
    WriteResident(5, victim);
    {
      testing::RealVisit visit(Module("welkmo"), 1);
      ASSERT_TRUE(visit.ReadUntil("bug reports!")) << visit.screen();
      visit.Send(" ");
      ASSERT_TRUE(visit.ReadUntil("Where do you wish to go")) << visit.screen();
      visit.Send("r ");  // and the pause after it
      EXPECT_EQ(visit.WaitAtMost(20), 0) << visit.screen();
    }
    EXPECT_EQ(ModeOf(Module("wtime.dat")), expected) << "wtime.dat";
    EXPECT_EQ(ModeOf(Lord(MailFileName(5))), expected) << "the thugs' mail";
    EXPECT_EQ(ModeOf(Module("wplayer.dat")), 0640u) << "the replaced resident file";
    WriteTextLines(Lord("info.1"), {"x", "3", "RIP NO", "NO", "60", "Bob"});
    {
      testing::RealVisit refused(Module("welkmo"), 1);
      refused.CloseInput();
      EXPECT_EQ(refused.WaitAtMost(20), 0);
    }
    EXPECT_EQ(ModeOf(Lord("ERROR.LOG")), expected) << "ERROR.LOG";
    WriteTextLines(Lord("info.1"), {"1", "3", "RIP NO", "NO", "60", "Bob"});
  }
}

}  // namespace
}  // namespace welk
