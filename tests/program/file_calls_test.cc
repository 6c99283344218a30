// The file calls of a same-day visit of the real welkmo, from its start to
// the first screen and out, counted with strace: on a network share each is
// a round trip, so their number is what a visit costs there. The bounds are
// counts, not times (the times are in bench/visit_bench); a change that
// brings back a probe per spelling or a stat before each open exceeds them.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "store/files.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/town_fixture.h"
#include "tests/store/support.h"

namespace welk {
namespace {

// Calls by name, and "total" and "errors" for all of them, from the summary
// strace -c writes.
std::map<std::string, long> Counts(const std::string& summary) {
  std::map<std::string, long> counts;
  std::istringstream lines(summary);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() < 5 || fields[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    const std::string& name = fields.back();
    counts[name] = std::stol(fields[3]);
    if (name == "total" && fields.size() == 6) counts["errors"] = std::stol(fields[4]);
  }
  return counts;
}

class FileCallsTest : public TownTest {};

TEST_F(FileCallsTest, ASameDayVisitMakesFewFileCalls) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  WritePlayers({TestPlayer("Alice"), TestPlayer("Bob")});
  WriteTodaysDayKey();
  testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  testing::PutFile(root + "/key", " ");
  const std::string summary = root + "/calls";
  // The leak check of a sanitized build cannot run under strace.
  const std::string command = "cd '" + lord_dir + "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                              "strace -f -qq -c -o '" + summary + "' -e trace=%file,close,fstat,pread64,pwrite64," +
                              "getdents64,fsync '" + Module("welkmo") + "' 1 <'" + root + "/key' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_FALSE(FileExists(Lord("ERROR.LOG"))) << ReadText(Lord("ERROR.LOG"));
  const std::string table = testing::FileBytes(summary);
  std::map<std::string, long> counts = Counts(table);
  ASSERT_GT(counts["total"], 0) << table;
  std::printf("%s", table.c_str());
  // Measured at 194 to 203 calls, 17 of them failing (the loader's start
  // of the program included); with three spellings probed at every lock, a
  // look before every create and a stat before every open it was 237, 38
  // failing.
  EXPECT_LE(counts["total"], 215) << table;
  EXPECT_LE(counts["errors"], 22) << table;
}

}  // namespace
}  // namespace welk
