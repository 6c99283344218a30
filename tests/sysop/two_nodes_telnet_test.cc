// Two callers in the demo village at once over Telnet: the launcher serves
// node 1 and node 2 on the loopback, each caller with Debian's telnet client.
#include <string>

#include "sysop_support.h"

namespace welk::testing {
namespace {

const char kTelnet[] = "/usr/bin/telnet";

class TwoNodesTelnetTest : public DemoVillageTest {
 protected:
  // Starts the launcher for nodes 1 and 2 with the installed welkmo; the port.
  int StartLauncher() {
    launcher_ = SpawnPiped(lord(), {kBin + "/telnet_launcher", "-n", "1", "-n", "2", "-t", "30", "0",
                                    module() + "welkmo", "*"});
    std::string said;
    EXPECT_TRUE(ReadUntil(launcher_.output, "\n", &said)) << said;
    const size_t colon = said.rfind(':');
    return colon == std::string::npos ? 0 : std::stoi(said.substr(colon + 1));
  }
  Child Caller(int port) { return SpawnPiped(lord(), {kTelnet, "127.0.0.1", std::to_string(port)}); }
  void TearDown() override {
    for (int fd : {launcher_.input, launcher_.output, launcher_.errors}) close(fd);
  }
  Child launcher_;
};

TEST_F(TwoNodesTelnetTest, BothCallersPlayAtOnceEachOnItsOwnNode) {
  if (access(kTelnet, X_OK) != 0) GTEST_SKIP() << "telnet (Debian package telnet) not installed";
  const int port = StartLauncher();
  ASSERT_GT(port, 0);
  Child one = Caller(port);
  std::string seen_one;
  ASSERT_TRUE(ReadUntil(one.output, "MORE", &seen_one)) << seen_one;
  Child two = Caller(port);
  std::string seen_two;
  // The second caller is in while the first still waits at the pause.
  ASSERT_TRUE(ReadUntil(two.output, "MORE", &seen_two)) << seen_two;
  EXPECT_NE(seen_one.find("LORD Welkmore"), std::string::npos);
  EXPECT_NE(seen_two.find("LORD Welkmore"), std::string::npos);

  Send(one.input, "x");
  Send(two.input, "x");
  ReadToEnd(one.output);
  ReadToEnd(two.output);
  EXPECT_EQ(WaitExit(launcher_.pid, 30), 0);
  const std::string said = ReadToEnd(launcher_.output);
  EXPECT_NE(said.find("on node 1\n"), std::string::npos) << said;
  EXPECT_NE(said.find("on node 2\n"), std::string::npos) << said;
  // Each node's caller was LORD's player of that node.
  EXPECT_EQ(Resident(0).name, "`0Demo Warrior");
  EXPECT_EQ(Resident(1).name, "Lady Brightblade");
  for (Child* caller : {&one, &two}) {
    close(caller->input);
    WaitExit(caller->pid);
    close(caller->output);
    close(caller->errors);
  }
}

}  // namespace
}  // namespace welk::testing
