// What tools/run-tests.sh leans on: the list of skipped tests read from
// ctest's log, and the test packages found missing by their probes.
#include <fstream>
#include <string>

#include "sysop_support.h"

namespace welk::testing {
namespace {

// One test of a ctest run as its LastTest.log records it; `body` is what
// GoogleTest printed after the test's start.
std::string LogEntry(int n, const std::string& test, const std::string& body) {
  return std::to_string(n) + "/3 Testing: " + test + "\n" + std::to_string(n) + "/3 Test: " + test +
         "\nCommand: \"/b/bin/kit_tests\" \"--gtest_filter=" + test +
         "\"\nDirectory: /b/tests\nOutput:\n"
         "----------------------------------------------------------\n"
         "Running main() from gtest_main.cc\n[ RUN      ] " + test + "\n" + body +
         "<end of output>\nTest time =   0.01 sec\n"
         "----------------------------------------------------------\nTest Passed.\n";
}

// What tools/skipped-tests.sh lists for a log of `entries`.
Finished ListSkipped(const LordDir& dir, const std::string& entries) {
  std::ofstream(dir.path() + "/LastTest.log", std::ios::binary) << entries;
  return RunToEnd(dir.path(), {"/bin/bash", kSource + "/tools/skipped-tests.sh", dir.path() + "/LastTest.log"});
}

TEST(TestToolsTest, SkippedTestsAreListedWithTheirReasons) {
  LordDir dir;
  const std::string log =
      LogEntry(1, "DoorSocket.RealTelnetClient",
               "/src/tests/kit/door_socket_test.cc:104: Skipped\n"
               "telnet (Debian package telnet) not installed\n"
               "[  SKIPPED ] DoorSocket.RealTelnetClient (0 ms)\n") +
      LogEntry(2, "Lock.Breaks", "[       OK ] Lock.Breaks (3 ms)\n[  PASSED  ] 1 test.\n") +
      LogEntry(3, "DoorStdio.TimeLimit",
               "/src/tests/kit/door_stdio_test.cc:270: Skipped\n\n"
               "[  SKIPPED ] DoorStdio.TimeLimit (0 ms)\n");
  const Finished listed = ListSkipped(dir, log);
  EXPECT_EQ(listed.exit_code, 0) << listed.errors;
  EXPECT_EQ(listed.output,
            "DoorSocket.RealTelnetClient: telnet (Debian package telnet) not installed\n"
            "DoorStdio.TimeLimit: (no reason given)\n");

  EXPECT_EQ(ListSkipped(dir, LogEntry(1, "Lock.Breaks", "[       OK ] Lock.Breaks (3 ms)\n")).output, "");
}

TEST(TestToolsTest, MissingPackagesAreThoseWhoseProbeIsNotFound) {
  LordDir dir;
  const std::string script = "source '" + kSource + "/tools/test-packages.sh'; " +
                             "welk_missing_packages bash:bash gone:no-such-command-here " +
                             "lib:/bin/ba* libgone:/no/such/dir/*.so.1";
  const Finished missing = RunToEnd(dir.path(), {"/bin/bash", "-c", script});
  EXPECT_EQ(missing.exit_code, 0) << missing.errors;
  EXPECT_EQ(missing.output, "gone\nlibgone\n");
}

}  // namespace
}  // namespace welk::testing
