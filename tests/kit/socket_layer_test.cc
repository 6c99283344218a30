// The door kit's socket mode on a real loopback connection, in one process:
// the test makes the connection and names its own end's handle on
// DOOR32.SYS line 2, as a BBS names the socket it lets the door inherit.
// Under Wine a child process cannot use an inherited socket (its sends fail
// with WSAENOTSOCK), so on Windows this is the nearest run of the socket
// layer: everything but the inheritance itself.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "kit/door_kit.h"
#include "kit/env.h"
#include "store/files.h"
#include "kit/key_input.h"
#include "tests/store/support.h"

namespace welk {
namespace {

#ifdef _WIN32
using RawSocket = SOCKET;
void CloseSocket(RawSocket s) { closesocket(s); }
#else
using RawSocket = int;
void CloseSocket(RawSocket s) { close(s); }
#endif

// The two ends of a loopback connection: the caller's and the door's.
struct Connection {
  RawSocket caller;
  RawSocket door;
};

Connection Connect() {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
  const RawSocket listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(listener, 1), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  Connection ends{socket(AF_INET, SOCK_STREAM, 0), {}};
  EXPECT_EQ(connect(ends.caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ends.door = accept(listener, nullptr, nullptr);
  CloseSocket(listener);
  return ends;
}

void SendAll(RawSocket s, const std::string& bytes) {
  EXPECT_EQ(send(s, bytes.data(), static_cast<int>(bytes.size()), 0), static_cast<int>(bytes.size()));
}

// What the caller's end has received until `marker` came (or 10 s passed).
std::string ReceiveUntil(RawSocket s, const std::string& marker) {
  std::string seen;
  while (seen.find(marker) == std::string::npos) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(s, &ready);
    timeval wait{10, 0};
    if (select(static_cast<int>(s) + 1, &ready, nullptr, nullptr, &wait) <= 0) break;
    char buffer[512];
    const int got = static_cast<int>(recv(s, buffer, sizeof buffer, 0));
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  return seen;
}

class SocketLayerTest : public ::testing::Test {
 protected:
  // LORD's node file and a DOOR32.SYS naming `handle`, in the current
  // directory as LORD leaves them.
  void WriteDropFiles(const std::string& handle) {
    WriteTextLines("node1.dat", {"BBSTYPE DOOR32", "BBSDROP " + tmp_.dir()});
    WriteTextLines(tmp_ / "door32.sys", {"2", handle, "38400", "Test BBS", "1", "Caller", "Caller",
                                         "100", "30", "1", "1"});
  }
  testing::TempDir tmp_;
  testing::ChangeDir here_{tmp_.dir()};
};

const std::string kIac = "\xff";
const std::string kGreeting = "\xff\xfb\x01\xff\xfb\x03";  // WILL ECHO, WILL SUPPRESS-GO-AHEAD

TEST_F(SocketLayerTest, TheCallerGetsTelnetAndTheGameOnlyTheKeys) {
  const Connection line = Connect();
  WriteDropFiles(std::to_string(static_cast<int64_t>(line.door)));
  auto env = NewPlatformEnv();
  env->KitStart("node1.dat");
  EXPECT_EQ(env->MinutesLeft(), 30);
  env->KitSetColour(10);
  env->KitWrite("Hi \xff!");
  // A negotiation, an arrow key and Enter as CR NUL around the keys.
  SendAll(line.caller, kIac + "\xfb\x1f" + "a\x1b[A\r" + std::string(1, '\0') + "q");
  std::string keys;
  for (int i = 0; i < 3; ++i) keys += env->KitReadKey();
  EXPECT_EQ(keys, "a\rq") << "an arrow key is no key";
  // The screen goes out before the keys are read, the answer to the offer
  // once they are.
  const std::string seen = ReceiveUntil(line.caller, kIac + "\xfe\x1f");
  EXPECT_EQ(seen, kGreeting + "\x1b[0;1;32mHi \xff\xff!" + kIac + "\xfe\x1f")
      << "byte 255 goes doubled; the client's offer of NAWS is refused";
  CloseSocket(line.caller);
  try {
    env->KitReadKey();
    ADD_FAILURE() << "a closed line must end the visit";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 0);
  }
  CloseSocket(line.door);
}

// ENiGMA names descriptor -1 for its stdio doors: a handle that is no socket
// means the caller is on standard I/O.
TEST_F(SocketLayerTest, AHandleThatIsNoSocketMeansStandardIo) {
  for (const std::string handle : {"123456", "-1"}) {
    WriteDropFiles(handle);
    auto env = NewPlatformEnv();
    EXPECT_NO_THROW(env->KitStart("node1.dat")) << handle;
    EXPECT_EQ(env->MinutesLeft(), 30) << handle;
  }
}

// The sysop's keys on the console of a socket visit, as the console sends
// them; every other key is the sysop's own and dropped.
TEST(SysopKeys, AreDecodedFromTheConsolesBytes) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<SysopKey> keys;
  };
  const std::vector<Case> cases = {
      {{"\x1bh"}, {SysopKey::kHangUp}},
      {{"\x1bH"}, {SysopKey::kHangUp}},
      {{"\x1b[A\x1b[B\x1bOA"}, {SysopKey::kMoreTime, SysopKey::kLessTime, SysopKey::kMoreTime}},
      {{"\x1b", "[", "B"}, {SysopKey::kLessTime}},      // split across reads
      {{"abc\r\x1b[C\x1b[5~h"}, {}},                     // typing and other keys do nothing
      {{"\x1b\x1bh"}, {SysopKey::kHangUp}},              // Escape, then Alt-H
      {{"\x03"}, {SysopKey::kBreak}},
      {{"\x1b[1;2A"}, {}},                               // a modified arrow is no time key
  };
  for (const Case& c : cases) {
    std::string pending;
    std::vector<SysopKey> keys;
    for (const std::string& chunk : c.chunks) DecodeSysopKeys(&pending, chunk, &keys);
    EXPECT_EQ(keys, c.keys) << ::testing::PrintToString(c.chunks);
  }
}

}  // namespace
}  // namespace welk
