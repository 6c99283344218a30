// The share and the second machine the tests of nodes on several machines
// stand on: what is written on one side is read on the other at once, a
// frozen share holds a call until it thaws, a dropped one fails every call,
// a machine's node sees its own host name, and a node can be held at a
// chosen call.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/fixtures/share.h"
#include "tests/share/two_machines.h"
#include "tests/store/support.h"

namespace welk {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class ShareHarnessTest : public ::testing::Test {
 protected:
  ShareHarnessTest() {
    fs::create_directories(exported);
    fs::create_directories(mounted);
  }
  testing::TempDir temp;
  std::string exported = temp / "lord";
  std::string mounted = temp / "mnt";
};

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ShareHarnessTest, WritesCrossAtOnceAFreezeHoldsACallAndADropFailsIt) {
  testing::SshShare share(exported, mounted);
  if (!share.why_not().empty()) GTEST_SKIP() << share.why_not();
  std::ofstream(mounted + "/a.dat") << "from the share";
  EXPECT_EQ(Read(exported + "/a.dat"), "from the share");
  // No attribute or name cache: a change on the directory shows through
  // the mount at once.
  ASSERT_TRUE(fs::exists(mounted + "/a.dat"));
  fs::remove(exported + "/a.dat");
  EXPECT_FALSE(fs::exists(mounted + "/a.dat"));
  std::ofstream(exported + "/b.dat") << "one";
  EXPECT_EQ(Read(mounted + "/b.dat"), "one");
  std::ofstream(exported + "/b.dat") << "three";
  EXPECT_EQ(Read(mounted + "/b.dat"), "three");

  share.Freeze();
  const pid_t writer = ::fork();
  if (writer == 0) {
    const int fd = ::open((mounted + "/c.dat").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(::waitpid(writer, nullptr, WNOHANG), 0) << "a call went through a frozen share";
  EXPECT_FALSE(fs::exists(exported + "/c.dat"));
  share.Thaw();
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(exported + "/c.dat"));

  share.Drop();
  const auto started = Clock::now();
  EXPECT_LT(::open((mounted + "/b.dat").c_str(), O_RDONLY), 0);
  EXPECT_EQ(errno, ENOTCONN);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

TEST_F(ShareHarnessTest, AMachinesProcessSeesItsOwnHostName) {
  const std::string why_not = testing::MachinesWhyNot();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  char ours[256] = {};
  ::gethostname(ours, sizeof ours - 1);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    char name[256] = {};
    if (!testing::BecomeMachine("machine-a") || ::gethostname(name, sizeof name - 1) != 0) ::_exit(1);
    (void)!::write(pipe_fds[1], name, std::strlen(name));
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char seen[256] = {};
  (void)!::read(pipe_fds[0], seen, sizeof seen - 1);
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_STREQ(seen, "machine-a");
  char after[256] = {};
  ::gethostname(after, sizeof after - 1);
  EXPECT_STREQ(after, ours) << "the test's own machine was renamed";
}

// The hold point stops a node at a chosen moment of a move: here between
// its two files, Bob's pocket (player.dat) written, the safe's new
// wplayer.dat not yet renamed into place; so a test can drop or freeze the
// share just there.
class HoldPointTest : public TwoMachinesTest {};

TEST_F(HoldPointTest, ANodeHeldBeforeItsRenameHasWrittenOnlyTheFirstFile) {
  HouseStart start;
  start.gold = 5000;
  MoveIn(start);
  WriteTodaysDayKey();
  const std::string hold_dir = temp / "hold";
  fs::create_directories(hold_dir);
  testing::RealVisit bob(ProgramOnA(), 1, MachineA(testing::HoldBefore("rename:wplayer.dat$", hold_dir)));
  ASSERT_EQ(bob.Follow({{"bug reports!", " "},
                        {"Where do you wish to go", "y"},
                        {"What is your wish", "d"},
                        {"Enter amount you wish to deposit", "1000\r"}}),
            "")
      << bob.screen();
  ASSERT_TRUE(testing::WaitForHold(hold_dir, 20)) << bob.screen();
  EXPECT_EQ(Host(1).gold, 4000);
  EXPECT_EQ(Resident(1).safe_gold, 600);
  testing::ReleaseHold(hold_dir);
  ASSERT_TRUE(bob.ReadUntil("MORE")) << bob.screen();
  bob.CloseInput();
  EXPECT_EQ(bob.Wait(), 0);
  EXPECT_EQ(Resident(1).safe_gold, 1600);
  EXPECT_EQ(Resident(2).safe_gold, 1600);
}

}  // namespace
}  // namespace welk
