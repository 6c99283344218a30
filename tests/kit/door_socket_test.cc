// Socket mode: the launcher accepts a Telnet connection on the loopback and
// starts the test door with the socket inherited (DOOR32.SYS comm type 2),
// as Maximus and socket-passing BBS packages do.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/kit/door_harness.h"
#include "tests/kit/telnet_bytes.h"

namespace welk {
namespace {

using namespace telnet_bytes;

const std::string kGreeting = kIac + kWill + kEcho + kIac + kWill + kSga;
const char kTelnet[] = "/usr/bin/telnet";
const std::string kScreen = "\x1b[2J\x1b[H\x1b[0;1;32mWelcome\x1b[0;31m \xb0\xff\xff\r\n";

class DoorSocketTest : public ::testing::Test {
 protected:
  // Starts the launcher for node 2 with the test door and returns its port.
  int StartLauncher() {
    launcher_ = SpawnPiped(dir_.path(), {kLauncher, "-n", "2", "-t", "25", "0", kTestDoor, "*"});
    std::string said;
    EXPECT_TRUE(ReadUntil(launcher_.output, "\n", &said)) << said;
    const size_t colon = said.rfind(':');
    return colon == std::string::npos ? 0 : std::stoi(said.substr(colon + 1));
  }
  int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }
  // Debian's telnet program connected to the launcher, past the first screen.
  Child StartTelnetClient(std::string* seen) {
    const int port = StartLauncher();
    Child telnet = SpawnPiped(dir_.path(), {kTelnet, "127.0.0.1", std::to_string(port)});
    EXPECT_TRUE(ReadUntil(telnet.output, "Welcome", seen)) << *seen;
    return telnet;
  }
  void TearDown() override {
    close(launcher_.input);
    close(launcher_.output);
    close(launcher_.errors);
  }
  LordDir dir_;
  Child launcher_;
};

TEST_F(DoorSocketTest, TelnetNegotiationNeverReachesTheGameAndAClosedClientIsCarrierLoss) {
  const int client = Connect(StartLauncher());
  std::string seen;
  ASSERT_TRUE(ReadUntil(client, kScreen, &seen)) << seen;
  // The offer comes first; a 255 in the text is sent doubled.
  EXPECT_EQ(seen, kGreeting + kScreen);
  // Accepting our options needs no answer; the client's own option is
  // refused; a window-size report split over two writes is removed whole.
  Send(client, kIac + kDo + kEcho + kIac + kDo + kSga + kIac + kWill + kNaws);
  ASSERT_TRUE(ReadUntil(client, kIac + kDont + kNaws, &seen)) << seen;
  Send(client, "a" + kIac + kSb + kNaws + std::string("\0\x50", 2));
  usleep(50000);
  Send(client, std::string("\0\x19", 2) + kIac + kSe + "b" + kIac + kIac + std::string("\r\0", 2) + "m");
  ASSERT_TRUE(ReadUntil(client, "minutes 25\r\n", &seen)) << seen;
  const std::string answers = seen.substr(seen.find(kIac + kDont + kNaws) + 3);
  EXPECT_EQ(answers, "key 97\r\nkey 98\r\nkey 255\r\nkey 13\r\nminutes 25\r\n");
  close(client);
  const std::string errors = ReadToEnd(launcher_.errors);
  EXPECT_EQ(WaitExit(launcher_.pid), 0);
  EXPECT_NE(errors.find("Carrier Dropped, returning to BBS.\r\n"), std::string::npos) << errors;
}

TEST_F(DoorSocketTest, TheLauncherWritesTheDropFilesForTheDoor) {
  const int client = Connect(StartLauncher());
  std::string seen;
  ASSERT_TRUE(ReadUntil(client, kScreen, &seen)) << seen;
  Send(client, "q");
  EXPECT_EQ(WaitExit(launcher_.pid), 0);
  close(client);
  std::string said = ReadToEnd(launcher_.output);
  EXPECT_NE(said.find("Started " + kTestDoor), std::string::npos) << said;
  // A node file the launcher did not write is the sysop's: left alone.
  dir_.Write("node2.dat", {"**Seth Able's Node Data System, for node 2", "BBSTYPE DOORSYS"});
  Child again = SpawnPiped(dir_.path(), {kLauncher, "-n", "2", "0", kTestDoor, "*"});
  const std::string errors = ReadToEnd(again.errors);
  EXPECT_EQ(WaitExit(again.pid), 1);
  EXPECT_NE(errors.find("node2.dat"), std::string::npos) << errors;
  close(again.input);
}

// The real client: Debian's telnet program answers our offers, sends Enter
// as CR NUL and ends when the door closes the connection.
TEST_F(DoorSocketTest, ARealTelnetClientPlays) {
  if (access(kTelnet, X_OK) != 0) GTEST_SKIP() << "telnet (Debian package telnet) not installed";
  std::string seen;
  Child telnet = StartTelnetClient(&seen);
  Send(telnet.input, "x");
  ASSERT_TRUE(ReadUntil(telnet.output, "key 120\r\n", &seen)) << seen;
  Send(telnet.input, "lhello\r");
  ASSERT_TRUE(ReadUntil(telnet.output, "line [hello]\r\n", &seen)) << seen;
  Send(telnet.input, "q");
  ReadToEnd(telnet.output);
  EXPECT_EQ(WaitExit(launcher_.pid), 0);
  EXPECT_EQ(WaitExit(telnet.pid), 0);
  // Nothing of the negotiation came back as keys: only the three we typed
  // and the line.
  const size_t first = seen.find("key ");
  EXPECT_EQ(seen.find("key ", first + 1), std::string::npos) << seen;
  close(telnet.input);
}

TEST_F(DoorSocketTest, ARealClientThatGoesAwayIsCarrierLoss) {
  if (access(kTelnet, X_OK) != 0) GTEST_SKIP() << "telnet (Debian package telnet) not installed";
  std::string seen;
  Child telnet = StartTelnetClient(&seen);
  kill(telnet.pid, SIGKILL);
  WaitExit(telnet.pid);
  const std::string errors = ReadToEnd(launcher_.errors);
  EXPECT_EQ(WaitExit(launcher_.pid), 0);
  EXPECT_NE(errors.find("Carrier Dropped, returning to BBS.\r\n"), std::string::npos) << errors;
  close(telnet.input);
}

}  // namespace
}  // namespace welk

namespace welk {
namespace {

using namespace telnet_bytes;

// Whether the kit speaks Telnet on the socket DOOR32.SYS names: on the
// caller's own connection it does; on one the BBS relays (Synchronet's, or
// wherever the sysop says TELNET OFF) the bytes are plain both ways.
TEST(RelayedSocketTest, TheBbsNameAndTheTelnetKeywordDecide) {
  struct Case {
    std::string bbs;
    std::string keyword;
    bool telnet;
  };
  const Case cases[] = {
      {"Synchronet BBS for Linux  Version 3.22a", "", false},
      {"Synchronet BBS for Linux  Version 3.22a", "TELNET ON", true},
      {"Mystic BBS 1.12", "", true},
      {"Some Bridge", "TELNET OFF", false},
  };
  const std::string screen = "\x1b[2J\x1b[H\x1b[0;1;32mWelcome\x1b[0;31m \xb0";
  for (const Case& c : cases) {
    const std::string name = c.bbs + " / " + c.keyword;
    LordDir dir;
    dir.Write("node1.dat", {"BBSTYPE DOOR32", "BBSDROP " + dir.path(), c.keyword});
    dir.Write("door32.sys", {"2", "6", "38400", c.bbs, "1", "A", "B", "100", "30", "1", "1"}, "\n");
    const SocketPair pair = LoopbackPair();
    Child door = SpawnWithSocket(dir.path(), {kTestDoor, "1"}, pair.door, 6);
    close(pair.door);
    std::string seen;
    EXPECT_TRUE(ReadUntil(pair.bbs, screen, &seen)) << name << ": " << seen;
    // A CP437 0xFF from the caller is a key of its own where no Telnet is spoken.
    Send(pair.bbs, c.telnet ? kIac + kIac : kIac);
    EXPECT_TRUE(ReadUntil(pair.bbs, "key 255\r\n", &seen)) << name << ": " << seen;
    const std::string expected = (c.telnet ? kGreeting : "") + screen + (c.telnet ? "\xff\xff" : " ") +
                                 "\r\nkey 255\r\n";
    EXPECT_EQ(seen, expected) << name;
    Send(pair.bbs, "q");
    EXPECT_EQ(WaitExit(door.pid), 0) << name;
    close(pair.bbs);
    close(door.errors);
  }
}

}  // namespace
}  // namespace welk
