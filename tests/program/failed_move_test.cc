// A married caller's deposit that cannot reach wplayer.dat, in the real
// program: on a full file system and in a module directory the node's
// account may not write. The pocket (player.dat, written first) gets the
// gold back, the safe stays as it was, the caller is told which file failed
// and the error is logged; the visit still ends with code 0.
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/house_fixture.h"
#include "tests/fixtures/mounts.h"
#include "tests/fixtures/real_program.h"

namespace welk {
namespace {

namespace fs = std::filesystem;

constexpr char kFailed[] = "wplayer.dat could not be written, so nothing was moved.";

class FailedMoveTest : public HouseTest {
 protected:
  void SetUp() override {
    MoveIn({.gold = 50000, .house_type = 4});
    WriteTodaysDayKey();
    testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  }

  // Bob deposits 40,000 of his 50,000 into the shared safe. Returns the
  // caller's screen; the visit must end by itself with exit code 0.
  std::string Deposit(std::optional<testing::Account> account = std::nullopt) {
    testing::RealVisit visit(Module("welkmo"), 1, account);
    const bool at_prompt = visit.Follow({{"bug reports!", " "},
                                         {"Where do you wish to go", "y"},
                                         {"What is your wish", "d"},
                                         {"Enter amount you wish to deposit", "40000\r"}})
                               .empty();
    if (at_prompt) {
      EXPECT_TRUE(visit.ReadUntil(kFailed)) << visit.screen();
    }
    visit.CloseInput();  // the end of input ends a visit that is still asking
    EXPECT_EQ(visit.Wait(), 0) << visit.screen();
    return at_prompt ? visit.screen() : std::string();
  }

  // Nothing moved: the pocket and both copies of the safe as they were.
  void ExpectLedgerUnchanged() const {
    EXPECT_EQ(Host(1).gold, 50000);
    EXPECT_EQ(Resident(1).safe_gold, 600);
    EXPECT_EQ(Resident(2).safe_gold, 600);
    const std::string log = ReadText(Lord("ERROR.LOG"));
    EXPECT_NE(log.find("Run-time error occurred"), std::string::npos) << log;
  }
};

// The module directory on a small file system of its own, filled to the
// last byte.
class FullFileSystem {
 public:
  explicit FullFileSystem(const std::string& dir) : dir_(dir) {
    why_not_ = testing::OwnMountNamespace();
    if (!why_not_.empty()) return;
    std::map<std::string, std::string> files;
    uintmax_t bytes = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
      bytes += entry.file_size();
    }
    const std::string options = "size=" + std::to_string(bytes + (1 << 20));
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_not_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    for (const auto& [name, content] : files) {
      std::ofstream(dir + name, std::ios::binary) << content;
    }
    fs::permissions(dir + "welkmo", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // The rest of the space goes into one file, the last blocks byte by byte.
    std::FILE* filler = std::fopen((dir + "filler").c_str(), "wb");
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    for (size_t chunk = block.size(); chunk > 0; chunk /= 2) {
      while (std::fwrite(block.data(), 1, chunk, filler) == chunk) {
      }
      std::clearerr(filler);
    }
    std::fclose(filler);
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  // Empty when the file system is there.
  const std::string& why_not() const { return why_not_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_not_;
};

TEST_F(FailedMoveTest, ADepositOnAFullFileSystemMovesNothing) {
  FullFileSystem full(module_dir);
  if (!full.why_not().empty()) GTEST_SKIP() << full.why_not();
  const std::string screen = Deposit();
  ASSERT_FALSE(screen.empty()) << "the visit ended before the deposit";
  EXPECT_EQ(Occurrences(screen, kFailed), 1) << screen;
  ExpectLedgerUnchanged();
  EXPECT_NE(ReadText(Lord("ERROR.LOG")).find("Disk write error"), std::string::npos);
  EXPECT_FALSE(fs::exists(LockName(Lord("player.dat"))));
  EXPECT_FALSE(fs::exists(LockName(Module("wplayer.dat"))));
}

// The node's account may write the files but not the directory they lie
// in, so no file can be made there. Run as root, the program runs under the
// account "nobody" (root may write anywhere).
TEST_F(FailedMoveTest, ADepositInADirectoryTheAccountCannotWriteMovesNothing) {
  std::optional<testing::Account> account;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "there is no account \"nobody\" to run the node under";
    account = testing::Account{nobody->pw_uid, nobody->pw_gid};
    // The node's account reaches everything but the module directory's list.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(lord_dir, fs::perms::all);
    for (const std::string& dir : {lord_dir, module_dir}) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() != "welkmo") {
          fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
        }
      }
    }
  }
  fs::permissions(module_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string screen = Deposit(account);
  fs::permissions(module_dir, fs::perms::owner_all);
  // The deposit's replacement of wplayer.dat fails, or the visit already
  // ends at a lock that cannot be made there; either way nothing moves.
  if (!screen.empty()) {
    EXPECT_EQ(Occurrences(screen, kFailed), 1) << screen;
  }
  ExpectLedgerUnchanged();
}

}  // namespace
}  // namespace welk
