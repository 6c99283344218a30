// Bob's and Carol's house (tests/fixtures/house_fixture.h) on two machines:
// LORD's directory exported over sshfs and mounted beside it. Machine A
// ("welk-a") runs its nodes from the mount, welkmo lying in the module
// directory there; machine B ("welk-b") runs its nodes on the directory
// itself. Each node has its own drop directory (bbs/node<N>).
#ifndef WELKMORE_TESTS_SHARE_TWO_MACHINES_H_
#define WELKMORE_TESTS_SHARE_TWO_MACHINES_H_

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>

#include "store/files.h"
#include "tests/fixtures/house_fixture.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/share.h"

namespace welk {

class TwoMachinesTest : public HouseTest {
 protected:
  // Mounts the share; the test skips where it cannot be had.
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // a node that ended makes a key sent to it fail, not the test
    const std::string why_not = testing::MachinesWhyNot();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    mounted = WithSeparator(temp / "mnt");
    std::filesystem::create_directories(mounted);
    share = std::make_unique<testing::SshShare>(lord_dir, mounted);
    if (!share->why_not().empty()) GTEST_SKIP() << share->why_not();
    std::filesystem::copy_file(std::string(WELK_BIN_DIR) + "/welkmo", Module("welkmo"),
                               std::filesystem::copy_options::overwrite_existing);
    WriteTextLines(Lord("info.2"), {"2", "3", "RIP NO", "NO", "60", "`%Carol", "Carol", "Jones"});
    for (int node : {1, 2}) {
      const std::string n = std::to_string(node);
      std::filesystem::create_directories(Lord("bbs/node" + n));
      WriteTextLines(Lord("node" + n + ".dat"),
                     {"**Node data for node " + n, "BBSTYPE DOOR32", "BBSDROP bbs/node" + n});
      WriteTextLines(Lord("bbs/node" + n + "/door32.sys"),
                     {"0", "-1", "38400", "Test BBS", "2", "Caller", "Caller", "100", "60", "1", n});
    }
  }
  void TearDown() override { share.reset(); }

  // welkmo on machine A, from the share, with what `env` adds.
  testing::Machine MachineA(std::vector<std::pair<std::string, std::string>> env = {}) const {
    return {"welk-a", mounted, std::move(env)};
  }
  std::string ProgramOnA() const { return mounted + "welkmo" + kPathSeparator + "welkmo"; }
  testing::Machine MachineB() const { return {"welk-b", lord_dir, {}}; }

  std::string mounted;  // LORD's directory as machine A sees it, ends with '/'
  std::unique_ptr<testing::SshShare> share;
};

}  // namespace welk

#endif  // WELKMORE_TESTS_SHARE_TWO_MACHINES_H_
