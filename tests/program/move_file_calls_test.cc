// The file calls of a move in the real welkmo, counted with strace: a move
// holds each of its data files open through its reads and writes, so every
// hold of a data file's lock opens that file once (on a network share each
// open and close is a round trip, and a lock held longer).
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/house_fixture.h"
#include "tests/fixtures/real_program.h"
#include "tests/store/support.h"

namespace welk {
namespace {

class MoveFileCallsTest : public HouseTest {};

// A married caller's deposit into the shared safe: player.dat written in
// place, both copies of the house in wplayer.dat replaced together; also
// the start's loads and the exit's write-back, each a hold of its own.
TEST_F(MoveFileCallsTest, EveryHoldOfADataFilesLockOpensItOnce) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot run here";
  MoveIn({.gold = 50000, .house_type = 4});
  WriteTodaysDayKey();
  testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  testing::PutFile(root + "/keys", " yd40000\r");
  const std::string trace = root + "/calls";
  const std::string command = "cd '" + lord_dir + "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
                              "strace -f -qq -y -o '" + trace + "' -e trace=openat,link,linkat,unlink '" +
                              Module("welkmo") + "' 1 <'" + root + "/keys' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(Resident(1).safe_gold, 40600) << "the deposit was made";
  ASSERT_EQ(Resident(2).safe_gold, 40600);
  ASSERT_EQ(Host(1).gold, 10000);

  // Per data file: the opens of it during each hold of its lock.
  struct Hold {
    bool held = false;
    int holds = 0;
    int opens = 0;
    int most = 0;
  };
  // By the start of the name as the trace quotes it: LORD's files are
  // opened in the current directory, the module's by their full path.
  std::map<std::string, Hold> files = {{"\"player.da", {}}, {"/wplayer.da", {}}};
  std::istringstream lines(testing::FileBytes(trace));
  std::string line;
  while (std::getline(lines, line)) {
    line.erase(0, line.find_first_not_of(' ', line.find(' ')));  // "1234 openat(..." without the process
    for (auto& [stem, hold] : files) {
      const bool lock = line.find(stem + "X\"") != std::string::npos;
      const bool data = line.find(stem + "t\"") != std::string::npos;
      const bool made = line.find(" = 0") != std::string::npos || line.find(" = 3") != std::string::npos;
      const bool creates = line.find("link") == 0 || (line.find("openat(") == 0 && line.find("O_EXCL") != std::string::npos);
      if (lock && creates && made) {
        hold.held = true;
        hold.opens = 0;
        ++hold.holds;
      } else if (lock && line.find("unlink(") == 0) {
        hold.held = false;
      } else if (data && hold.held && line.find("openat(") == 0) {
        hold.most = std::max(hold.most, ++hold.opens);
      }
    }
  }
  for (const auto& [stem, hold] : files) {
    SCOPED_TRACE(stem + "t");
    EXPECT_GE(hold.holds, 3) << "the start's loads, the move and the write-back";
    EXPECT_EQ(hold.most, 1) << testing::FileBytes(trace);
  }
}

}  // namespace
}  // namespace welk
