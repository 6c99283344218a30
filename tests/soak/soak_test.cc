// The soak of eight nodes of the real welkmo with faults, bounded for CI:
// each case plays two days of visits with kills, hang-ups and ends of
// input, through stdio and the Telnet launcher, with divorces and
// remarriages made on LORD's side between visits, and must find no
// violation.
// A seed that once found a fault stays in the table as a fixed case, with
// what it found.
#ifndef _WIN32  // the soak drives POSIX child processes
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct SoakCase {
  int seed;
  const char* walk;
  const char* why;
};

const SoakCase kCases[] = {
    {1, "shift", "value-shifting keys only, with LORD's divorces and remarriages between visits: gold "
                 "and gems are conserved (it once found the check counting a couple's shared safe twice, "
                 "and a divorced couple's safe paid out by both forced sales)"},
    {3, "all", "every key; its first day change is killed between the day key and the walk"},
};

class SoakTest : public ::testing::TestWithParam<SoakCase> {};

TEST_P(SoakTest, EightNodesWithFaultsBreakNoInvariant) {
  const SoakCase& c = GetParam();
  const std::string soak = std::string(WELK_BIN_DIR) + "/soak";
  ASSERT_EQ(access(soak.c_str(), X_OK), 0) << "build the soak first: " << soak;
  const std::string command = soak + " --nodes 8 --visits 16 --days 2 --seed " + std::to_string(c.seed) +
                              " --walk " + c.walk + " 2>&1";
  std::FILE* run = popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string report;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, run)) > 0) report.append(buffer, got);
  const int status = pclose(run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.why << "\n" << report;
  EXPECT_NE(report.find("soak passed"), std::string::npos) << report;
  EXPECT_NE(report.find("the longest lock hold seen: "), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, SoakTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SoakCase>& info) {
                           return "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
#endif
