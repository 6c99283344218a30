// The soak on two machines: LORD's directory shared over sshfs, the even
// nodes on machine A through the mount, the odd ones on machine B on the
// directory itself, each in a UTS namespace of its own. The soak's checks
// hold across the share: a couple's shared safe exact (gold and gems only
// move), both copies of a house agree, the day given once or not at all,
// every visit ends with code 0, no lock left.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/share.h"
#include "tests/store/support.h"

namespace welk {
namespace {

namespace fs = std::filesystem;

struct ShareSoakCase {
  int seed;
  const char* walk;
};

class ShareSoakTest : public ::testing::TestWithParam<ShareSoakCase> {};

TEST_P(ShareSoakTest, NodesOnTwoMachinesBreakNoInvariant) {
  const std::string why_not = testing::MachinesWhyNot();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  testing::TempDir temp;
  const std::string lord = temp / "lord";
  const std::string mounted = temp / "mnt";
  fs::create_directories(lord);
  fs::create_directories(mounted);
  testing::SshShare share(lord, mounted);
  if (!share.why_not().empty()) GTEST_SKIP() << share.why_not();

  const ShareSoakCase& c = GetParam();
  const std::string command = std::string(WELK_BIN_DIR) + "/soak --nodes 4 --visits 6 --days 1 --seed " +
                              std::to_string(c.seed) + " --walk " + c.walk + " --keep " + lord +
                              " --share-as " + mounted + " 2>&1";
  std::FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string report;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, run)) > 0) report.append(buffer, got);
  const int status = ::pclose(run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
  EXPECT_NE(report.find("on two machines"), std::string::npos) << report;
  EXPECT_NE(report.find("soak passed"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, ShareSoakTest,
                         ::testing::Values(ShareSoakCase{11, "shift"}, ShareSoakCase{12, "all"}),
                         [](const ::testing::TestParamInfo<ShareSoakCase>& info) {
                           return "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace welk
