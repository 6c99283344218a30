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

// The calls of a trace (strace -f -y) on files under `dir`, by name, with
// "total" and "errors" for all of them: those naming `dir` (a descriptor, or
// the current directory of an *at call) and those given a path relative to
// the current directory, which the program's run in LORD's directory puts
// under `dir`. The program's start by the loader and the sanitizers' own
// reads are elsewhere and not counted.
std::map<std::string, long> Counts(const std::string& trace, const std::string& dir) {
  std::map<std::string, long> counts;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    // "1234 openat(AT_FDCWD, ..." or "1234 close(3</tmp/...>) = 0".
    const size_t name_start = line.find_first_not_of(' ', line.find(' '));
    const size_t name_end = line.find('(', name_start);
    if (name_start == std::string::npos || name_end == std::string::npos) continue;
    // "1234 unlink("welkmo/wtime.daX") = 0".
    const bool relative = line.compare(name_end, 2, "(\"") == 0 && line.compare(name_end + 2, 1, "/") != 0;
    if (!relative && line.find(dir) == std::string::npos) continue;
    const std::string name = line.substr(name_start, name_end - name_start);
    if (name == "getcwd") continue;  // answered by the kernel, never by a share
    ++counts[name];
    ++counts["total"];
    if (line.find(" = -1 ") != std::string::npos) ++counts["errors"];
  }
  return counts;
}

std::string Table(const std::map<std::string, long>& counts) {
  std::string table;
  for (const auto& [name, n] : counts) table += name + " " + std::to_string(n) + "\n";
  return table;
}

class FileCallsTest : public TownTest {};

TEST_F(FileCallsTest, ASameDayVisitMakesFewFileCalls) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  WritePlayers({TestPlayer("Alice"), TestPlayer("Bob")});
  WriteTodaysDayKey();
  testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  testing::PutFile(root + "/key", " ");
  // Bob's first visit stores his name in his resident record and LORD's
  // directory in welkmo.dat; the visit counted is his next one that day,
  // which changes nothing.
  const std::string visit = "'" + Module("welkmo") + "' 1 <'" + root + "/key' >/dev/null 2>&1";
  ASSERT_EQ(std::system(("cd '" + lord_dir + "' && " + visit).c_str()), 0);
  const std::string trace = root + "/calls";
  // The leak check of a sanitized build cannot run under strace.
  const std::string command = "cd '" + lord_dir + "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                              "strace -f -qq -y -o '" + trace + "' -e trace=%file,close,fstat,pread64,pwrite64," +
                              "write,getdents64,fsync " + visit;
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_FALSE(FileExists(Lord("ERROR.LOG"))) << ReadText(Lord("ERROR.LOG"));
  std::map<std::string, long> counts = Counts(testing::FileBytes(trace), root);
  const std::string table = Table(counts);
  ASSERT_GT(counts["total"], 0) << table;
  std::printf("%s", table.c_str());
  // Measured at 95 calls, 11 of them failing (about 6 more in a sanitized
  // build): each node file and table read once, each data file looked up
  // once a run and read in one call without a stat, a lock one create and
  // its other spellings looked at once a run, and nothing locked or written
  // at the exit of a visit that changed nothing. It was 199, 16 failing,
  // with each of those done again at every access.
  EXPECT_LE(counts["total"], 105) << table;
  EXPECT_LE(counts["errors"], 13) << table;
}

}  // namespace
}  // namespace welk
