// tools/play-demo.sh as a newcomer runs it: its options combine (--fresh with
// --telnet), the Telnet launcher serves the newcomer on a third node, a run
// while a door of the demo still runs installs the programs beside it, and
// options that cannot work are refused with what to type instead.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "sysop_support.h"

namespace welk::testing {
namespace {

// A Telnet caller on a plain socket: the door's option requests go
// unanswered, which a BBS caller's client may do too.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads from `fd` until the plain text shows `text`.
bool Sees(int fd, const std::string& text, std::string* screen) {
  for (int tries = 0; tries < 100; ++tries) {
    if (PlainText(*screen).find(text) != std::string::npos) return true;
    ReadUntil(fd, text, screen, 0.2);
  }
  return PlainText(*screen).find(text) != std::string::npos;
}

class DemoScriptTest : public DemoVillageTest {
 protected:
  // Starts tools/play-demo.sh with `args`, its standard streams on pipes.
  Child StartDemo(const std::vector<std::string>& args) const {
    std::vector<std::string> command = {"/bin/bash", kSource + "/tools/play-demo.sh"};
    command.insert(command.end(), args.begin(), args.end());
    return SpawnPiped(dir_.path(), command, {"WELK_DEMO_BIN=" + kBin, "WELK_DEMO_RUN=" + dir_.path()});
  }
  static void Close(const Child& child) {
    for (const int fd : {child.input, child.output, child.errors}) close(fd);
  }
};

TEST_F(DemoScriptTest, FreshWithTelnetStartsOverAndServesTheNewcomerOnTheThirdNode) {
  // A village played in: Demo Warrior spent his gold.
  HostPlayer warrior = Host(0);
  const int32_t gold = warrior.gold;
  warrior.gold = 0;
  WriteRecord(lord() + "player.dat", 0, warrior);

  Child demo = StartDemo({"--fresh", "--telnet", "0"});
  std::string said;
  ASSERT_TRUE(ReadUntil(demo.output, "Listening on 127.0.0.1:", &said)) << said;
  ASSERT_TRUE(ReadUntil(demo.output, "\n", &said)) << said;
  const int port = std::stoi(said.substr(said.rfind(':') + 1));
  EXPECT_NE(said.find("Elsa Thornfield, a newcomer without a house, on node 4"), std::string::npos) << said;
  // --fresh put the village back as the demo has it.
  EXPECT_EQ(Host(0).gold, gold);

  // Three callers, one after the other: nodes 1, 2 and 4.
  const char* const prompts[] = {"Where do you wish to go, Demo Warrior? [R]",
                                 "Where do you wish to go, Lady Brightblade? [R]",
                                 "Where do you wish to go, Elsa Thornfield? [G]"};
  std::vector<int> callers;
  for (const char* prompt : prompts) {
    const int caller = Connect(port);
    ASSERT_GE(caller, 0);
    callers.push_back(caller);
    std::string screen;
    ASSERT_TRUE(Sees(caller, "MORE", &screen)) << PlainText(screen);
    Send(caller, " ");
    ASSERT_TRUE(Sees(caller, prompt, &screen)) << PlainText(screen);
  }
  // The newcomer walks into the Model; then all three leave.
  std::string screen;
  Send(callers[2], "G");
  EXPECT_TRUE(Sees(callers[2], "MORE", &screen)) << PlainText(screen);
  Send(callers[2], " ");
  EXPECT_TRUE(Sees(callers[2], "In the Model", &screen)) << PlainText(screen);
  // R leaves Main Street at once, and the Model after a pause.
  for (const int caller : callers) Send(caller, "R ");
  EXPECT_EQ(WaitExit(demo.pid, 30), 0);
  said += ReadToEnd(demo.output);
  for (const char* node : {"on node 1\n", "on node 2\n", "on node 4\n"}) {
    EXPECT_NE(said.find(node), std::string::npos) << said;
  }
  for (const int caller : callers) close(caller);
  Close(demo);
}

TEST_F(DemoScriptTest, ARunWhileADoorStillRunsInstallsTheProgramsBesideIt) {
  // Demo Warrior waits at the version screen on node 1.
  Child first = StartDemo({});
  std::string seen;
  ASSERT_TRUE(ReadUntil(first.output, "MORE", &seen)) << seen;
  struct stat before {};
  ASSERT_EQ(stat((module() + "welkmo").c_str(), &before), 0);

  // Lady Brightblade plays node 2 meanwhile, with freshly installed programs.
  const Finished second = PlayDemo({"--node", "2"}, " R");
  EXPECT_EQ(second.exit_code, 0) << second.output << second.errors;
  EXPECT_EQ(second.errors.find("busy"), std::string::npos) << second.errors;
  EXPECT_NE(second.output.find("Where do you wish to go, Lady Brightblade?"), std::string::npos) << second.output;
  struct stat after {};
  ASSERT_EQ(stat((module() + "welkmo").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file, renamed over the old
  EXPECT_EQ(Names(module()).count(".welkmo.new"), 0u);

  // The first door goes on with the program it started with.
  Send(first.input, " R");
  close(first.input);
  seen += ReadToEnd(first.output);
  EXPECT_EQ(WaitExit(first.pid, 30), 0);
  EXPECT_NE(PlainText(seen).find("Where do you wish to go, Demo Warrior?"), std::string::npos) << PlainText(seen);
  close(first.output);
  close(first.errors);
}

TEST_F(DemoScriptTest, OptionsThatCannotWorkAreRefusedWithWhatToType) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "usage: bash tools/play-demo.sh"},
      {{"--node", "7"}, "--node wants a demo node, 1 to 4"},
      {{"--as"}, "--as wants a player's name"},
      {{"--as", "Nobody Here"}, "No player of the demo village is called Nobody Here"},
      {{"--telnet", "--node", "2"}, "--node and --as are for play at the console, not for --telnet"},
  };
  for (const auto& c : cases) {
    const Finished done = PlayDemo(c.args);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(done.exit_code, 2) << done.output << done.errors;
    EXPECT_NE((done.output + done.errors).find(c.says), std::string::npos) << done.output << done.errors;
  }
  // --help names every option.
  const Finished help = PlayDemo({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* option : {"--node N", "--as NAME", "--telnet [PORT]", "--fresh", "--new-day", "--setup"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option << "\n" << help.output;
  }
}

}  // namespace
}  // namespace welk::testing
