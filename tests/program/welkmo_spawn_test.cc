// The real welkmo started the ways the BBSes sysops run start a native door
// on Linux, in the demo village with the module installed: Synchronet's
// standard I/O and its relayed socket, ENiGMA's standard I/O, and their
// hang-ups. Each visit reaches the version screen and Main Street with the
// bytes exact, and each end writes the caller's records back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/door_harness.h"

namespace welk {
namespace {

constexpr char kVersion[] = "LORD Welkmore   \x1b[0;1;36mVersion 2.00!";
constexpr char kStreet[] = "Where do you wish to go, ";
// time.dat's new day reaches welkmo.dat only through the exit's write-back.
constexpr int kNewDay = 40;
const std::string kSynchronet = "Synchronet BBS for Linux  Version 3.22a";

// Line ends as the game writes them (CR LF: no CR CR LF, no bare LF), and no
// byte 0xFF at all: neither a raw CP437 no-break space nor a Telnet command.
void ExpectExactBytes(const std::string& seen, const std::string& name) {
  EXPECT_EQ(seen.find("\r\r\n"), std::string::npos) << name;
  for (size_t at = seen.find('\n'); at != std::string::npos; at = seen.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && seen[at - 1] == '\r') << name << ": a bare LF at " << at;
  }
  EXPECT_EQ(seen.find('\xff'), std::string::npos) << name;
  // The 0xFF in the caller's name went out as a space.
  EXPECT_NE(seen.find("Demo Warrior"), std::string::npos) << name;
}

// The village, LORD's new day, and node 1's LORD node file naming the BBS's
// drop file `drop_name` in `drop_dir`, written with the BBS's line ends.
std::string Village(const LordDir& lord, const std::string& type, const std::string& drop_dir,
                    const std::string& drop_name, const std::vector<std::string>& drop,
                    const std::string& line_end, const std::vector<std::string>& node_extra = {}) {
  const std::string module = MakeVillage(lord);
  lord.Write("time.dat", {std::to_string(kNewDay)});
  std::vector<std::string> node = {"**Seth Able's Node Data System, for node 1", "BBSTYPE " + type,
                                   "BBSDROP " + drop_dir};
  node.insert(node.end(), node_extra.begin(), node_extra.end());
  lord.Write("node1.dat", node);
  lord.Write(drop_dir + "/" + drop_name, drop, line_end);
  return module;
}

std::vector<std::string> Door32(const std::string& comm, const std::string& handle, const std::string& bbs) {
  return {comm, handle, "38400", bbs, "1", "Demo Warrior", "Demo Warrior", "100", "60", "1", "1"};
}

// The version screen, a key at its pause, and Main Street's prompt.
void PlayToStreet(int to, int from, std::string* seen) {
  ASSERT_TRUE(ReadUntil(from, kVersion, seen)) << *seen;
  ASSERT_TRUE(ReadUntil(from, "MORE", seen)) << *seen;
  Send(to, "x");
  ASSERT_TRUE(ReadUntil(from, kStreet, seen)) << *seen;
  ASSERT_TRUE(ReadUntil(from, "]:", seen)) << *seen;
}

// The terminal's modes are the cooked defaults the BBS gave the door.
void ExpectModesBack(int slave, const std::string& name) {
  struct termios after {};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  const struct termios fresh = FreshTerminalModes();
  EXPECT_EQ(after.c_oflag, fresh.c_oflag) << name;
  EXPECT_EQ(after.c_lflag, fresh.c_lflag) << name;
  EXPECT_EQ(after.c_iflag, fresh.c_iflag) << name;
}

// Synchronet's usual set-up: a pseudo-terminal in cooked defaults as stdin
// and stdout, stderr a pipe to its log, TERM=pc3, drop files with LF line
// ends; DOOR.SYS says COM1: for every remote caller.
TEST(WelkmoSpawnTest, SynchronetStandardIo) {
  std::vector<std::string> door_sys(52, "");
  door_sys[0] = "COM1:";
  door_sys[1] = "38400";
  door_sys[3] = "1";
  door_sys[9] = "Demo Warrior";
  door_sys[17] = "3600";
  door_sys[18] = "60";
  door_sys[19] = "GR";
  struct Case {
    const char* name;
    std::string type;
    std::string drop_name;
    std::vector<std::string> drop;
  };
  const Case cases[] = {
      {"DOOR32.SYS", "DOOR32", "door32.sys", Door32("0", "-1", kSynchronet)},
      {"DOOR.SYS", "DOORSYS", "DOOR.SYS", door_sys},
  };
  for (const Case& c : cases) {
    LordDir lord;
    const std::string module = Village(lord, c.type, "sbbs/node1", c.drop_name, c.drop, "\n");
    ASSERT_FALSE(module.empty());
    int slave = -1;
    Child door = SpawnOnPty(lord.path(), {module + "/welkmo", "1"}, 24, 80, &slave,
                            {"TERM=pc3", "SBBSNODE=" + lord.path() + "/sbbs/node1/", "SBBSNNUM=1"}, true);
    std::string seen;
    PlayToStreet(door.input, door.output, &seen);
    Send(door.input, "R");  // back to LORD
    EXPECT_EQ(WaitExit(door.pid), 0) << c.name;
    seen += ReadToEnd(door.output, 0.3);
    ExpectExactBytes(seen, c.name);
    ExpectModesBack(slave, c.name);
    EXPECT_EQ(StoredHostDay(module), kNewDay) << c.name;
    EXPECT_EQ(ReadToEnd(door.errors), "") << c.name << ": nothing for the BBS's log on a normal end";
    close(slave);
    close(door.input);
  }
}

// Synchronet's socket I/O: the descriptor on DOOR32.SYS line 2 is one end of
// a loopback pair it relays, speaking Telnet to the caller itself. Here the
// test is the relay: the door sends plain bytes, and its input is plain too.
TEST(WelkmoSpawnTest, SynchronetRelayedSocket) {
  LordDir lord;
  const int descriptor = 9;
  const std::string module =
      Village(lord, "DOOR32", "sbbs/node1", "door32.sys", Door32("2", std::to_string(descriptor), kSynchronet), "\n");
  ASSERT_FALSE(module.empty());
  const SocketPair pair = LoopbackPair();
  Child door = SpawnWithSocket(lord.path(), {module + "/welkmo", "1"}, pair.door, descriptor);
  close(pair.door);
  std::string seen;
  PlayToStreet(pair.bbs, pair.bbs, &seen);
  EXPECT_EQ(seen.rfind("\x1b", 0), 0u) << "the first byte is the game's, no negotiation before it";
  shutdown(pair.bbs, SHUT_WR);  // the caller is gone
  seen += ReadToEnd(pair.bbs);
  EXPECT_EQ(WaitExit(door.pid), 0);
  ExpectExactBytes(seen, "relayed socket");
  EXPECT_EQ(StoredHostDay(module), kNewDay);
  EXPECT_NE(ReadToEnd(door.errors).find("Carrier Dropped"), std::string::npos);
  close(pair.bbs);
}

// ENiGMA's stdio doors: one pseudo-terminal as stdin, stdout and stderr,
// TERM=xterm, door32.sys with CR LF line ends, comm type 2 and handle -1.
// The visit is played to Main Street; "" when the village failed.
std::string EnigmaAtStreet(const LordDir& lord, Child* door, int* slave, std::string* seen) {
  const std::string module =
      Village(lord, "DOOR32", "enigma/drop/node1", "door32.sys", Door32("2", "-1", "ENiGMA-BBS"), "\r\n");
  if (module.empty()) return module;
  *door = SpawnOnPty(lord.path(), {module + "/welkmo", "1"}, 25, 80, slave, {"TERM=xterm"});
  PlayToStreet(door->input, door->output, seen);
  return module;
}

// The BBS sends SIGHUP on a drop.
TEST(WelkmoSpawnTest, EnigmaStandardIoAndItsHangUp) {
  LordDir lord;
  Child door;
  int slave = -1;
  std::string seen;
  const std::string module = EnigmaAtStreet(lord, &door, &slave, &seen);
  ASSERT_FALSE(module.empty());
  ASSERT_FALSE(HasFatalFailure());
  kill(door.pid, SIGHUP);
  EXPECT_EQ(WaitExit(door.pid), 0);
  seen += ReadToEnd(door.output, 0.3);
  ExpectExactBytes(seen, "ENiGMA");
  EXPECT_EQ(seen.find("Carrier Dropped"), std::string::npos) << "the console's lines stay off the caller's screen";
  ExpectModesBack(slave, "ENiGMA");
  EXPECT_EQ(StoredHostDay(module), kNewDay);
  close(slave);
  close(door.input);
}

// Synchronet's hang-up goes to its direct child, LORD: SIGHUP, then SIGTERM
// 5 s later and SIGKILL 5 s after that. LORD's end hangs up the module's
// terminal session, and the module ends on that SIGHUP already, with the
// write-back, before the SIGTERM would come.
TEST(WelkmoSpawnTest, SynchronetHangUpThroughLord) {
  LordDir lord;
  const std::string module = Village(lord, "DOOR32", "sbbs/node1", "door32.sys", Door32("0", "-1", kSynchronet), "\n");
  ASSERT_FALSE(module.empty());
  int slave = -1;
  Child lord_process = SpawnUnderLord(lord.path(), {module + "/welkmo", "1"}, &slave, {"TERM=pc3"});
  ASSERT_GT(lord_process.module, 0);
  std::string seen;
  PlayToStreet(lord_process.input, lord_process.output, &seen);
  kill(lord_process.pid, SIGHUP);
  EXPECT_EQ(WaitExit(lord_process.pid), 1000 + SIGHUP);
  EXPECT_EQ(WaitExit(lord_process.module, 5), 0) << "the module must end before the BBS's SIGTERM";
  ExpectExactBytes(seen, "hang-up");
  EXPECT_EQ(StoredHostDay(module), kNewDay);
  EXPECT_NE(ReadToEnd(lord_process.errors).find("Carrier Dropped"), std::string::npos);
  close(slave);
  close(lord_process.input);
}

}  // namespace
}  // namespace welk

namespace welk {
namespace {

// The last colour a stream was left in is the terminal's own.
void ExpectColoursReset(const std::string& seen, const std::string& name) {
  const size_t last = seen.rfind("\x1b[");
  if (last != std::string::npos) {
    EXPECT_EQ(seen.substr(last, 4), "\x1b[0m") << name << ": " << seen;
  }
}

// A start the module refuses reaches a stdio caller (standard output) and the
// BBS's log or the sysop (standard error), and ERROR.LOG in LORD's directory
// keeps it; the records are not touched.
TEST(WelkmoRefusalTest, ReachesTheCallerTheConsoleAndTheLog) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> remove;  // files of the village taken away
    std::string said;
  };
  const std::vector<Case> cases = {
      {"no argument", {}, {}, "You must run this program through LORD."},
      {"a node that is no number", {"1a"}, {}, "You must run this program through LORD."},
      {"no node file", {"1"}, {"node1.dat"}, "Welkmore: Cannot find LORD's node file node1.dat"},
      {"no BBS drop file", {"1"}, {"sbbs/node1/door32.sys"}, "door32.sys named by node1.dat"},
      {"no LORD drop file", {"1"}, {"info.1"}, "(read info.1)"},
  };
  for (const Case& c : cases) {
    LordDir lord;
    const std::string module = Village(lord, "DOOR32", "sbbs/node1", "door32.sys", Door32("0", "-1", kSynchronet), "\n");
    ASSERT_FALSE(module.empty());
    for (const std::string& name : c.remove) std::filesystem::remove(lord.path() + "/" + name);
    const int day = StoredHostDay(module);
    std::vector<std::string> args = {module + "/welkmo"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child door = SpawnPiped(lord.path(), args);
    close(door.input);  // no key will come: the line is not held
    const std::string out = ReadToEnd(door.output);
    const std::string errors = ReadToEnd(door.errors);
    EXPECT_EQ(WaitExit(door.pid), 0) << c.name;
    EXPECT_NE(out.find(c.said), std::string::npos) << c.name << ": " << out;
    EXPECT_NE(errors.find(c.said), std::string::npos) << c.name << ": " << errors;
    ExpectColoursReset(out, c.name);
    std::ifstream log(lord.path() + "/ERROR.LOG", std::ios::binary);
    std::stringstream entry;
    entry << log.rdbuf();
    EXPECT_NE(entry.str().find(c.said), std::string::npos) << c.name << ": " << entry.str();
    EXPECT_EQ(StoredHostDay(module), day) << c.name << ": nothing written back";
  }
}

// On a BBS's pseudo-terminal the refusal's bytes are exact too, it stays
// until the caller presses a key, and the terminal is left as it was.
TEST(WelkmoRefusalTest, OnAPseudoTerminalItWaitsForAKey) {
  LordDir lord;
  const std::string module = MakeVillage(lord);
  ASSERT_FALSE(module.empty());
  std::filesystem::remove(lord.path() + "/node1.dat");
  int slave = -1;
  Child door = SpawnOnPty(lord.path(), {module + "/welkmo", "1"}, 24, 80, &slave, {"TERM=pc3"}, true);
  std::string seen;
  ASSERT_TRUE(ReadUntil(door.output, "connected.\r\n", &seen)) << seen;
  Send(door.input, "x");
  EXPECT_EQ(WaitExit(door.pid), 0);
  EXPECT_EQ(seen.find("\r\r\n"), std::string::npos) << seen;
  ExpectModesBack(slave, "refusal");
  EXPECT_EQ(ReadToEnd(door.errors), "") << "the caller sees the refusal once, on the terminal";
  close(slave);
  close(door.input);
}

}  // namespace
}  // namespace welk

namespace welk {
namespace {

// ---- WWIV 5.9 on Linux ----

const std::string kWwiv = "WWIV 5.9.0";
// The descriptors WWIV leaks into every door: its listening socket, the
// caller's socket (named on DOOR32.SYS line 2) and its node-in-use file.
constexpr int kWwivListener = 5;
constexpr int kWwivCaller = 6;
constexpr int kWwivNodeFile = 7;

// WWIV's DOOR32.SYS: comm type 0 in every mode, the caller's socket on line
// 2, seconds on line 9.
std::vector<std::string> WwivDoor32(const std::string& seconds = "15120") {
  return {"0", std::to_string(kWwivCaller), "38400", kWwiv, "1", "Demo Warrior", "DEMO", "255", seconds, "1", "1"};
}

// The pty WWIV's STDIO chain gives a door: cooked, with its scrambled
// control characters (Ctrl-D interrupts while ISIG is on).
struct termios WwivModes() {
  struct termios modes = FreshTerminalModes();
  modes.c_iflag |= ICRNL | ISTRIP | IXON;
  modes.c_oflag |= OPOST | ONLCR;
  modes.c_lflag |= ICANON | ECHO | ISIG;
  modes.c_cc[VINTR] = 4;       // ^D
  modes.c_cc[VKILL] = 127;     // DEL
  modes.c_cc[VEOF] = 23;       // ^W
  modes.c_cc[VSTART] = 3;      // ^C
  modes.c_cc[VSTOP] = 28;      // ^\ .
  return modes;
}

// The door holds descriptor `fd` open.
bool DoorHolds(pid_t pid, int fd) {
  return std::filesystem::exists("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd));
}

// Every byte forms UTF-8, and at least one character is beyond ASCII.
bool IsUtf8BeyondAscii(const std::string& text) {
  bool beyond = false;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    beyond = beyond || length > 1;
    i += length;
  }
  return beyond;
}

// WWIV's STDIO chain: stdin, stdout and stderr one pty in WWIV's modes, the
// door the session leader, the listening socket, the caller's socket and a
// node file leaked; Enter arrives as CR NUL. The door plays on the pty,
// never touches the leaked socket and closes what it inherited. WWIV
// passes the bytes on as they are: with CHARSET UTF-8 in LORD's node file
// the door sends UTF-8 itself. The hang-up is the pty closing.
TEST(WelkmoSpawnTest, WwivStdioChain) {
  for (const bool utf8 : {false, true}) {
    const std::string name = utf8 ? "CHARSET UTF-8" : "CP437";
    LordDir lord;
    const std::vector<std::string> extra = utf8 ? std::vector<std::string>{"CHARSET UTF-8"} : std::vector<std::string>{};
    const std::string module = Village(lord, "DOOR32", "e/1/temp", "door32.sys", WwivDoor32(), "\n", extra);
    ASSERT_FALSE(module.empty());
    const SocketPair caller = LoopbackPair();
    const int listener = LoopbackListener();
    lord.Write("e/1/nodeinuse", {"1"});
    const int node_file = open((lord.path() + "/e/1/nodeinuse").c_str(), O_RDONLY | O_CLOEXEC);
    const struct termios modes = WwivModes();
    int slave = -1;
    Child door = SpawnOnPty(lord.path(), {"/bin/bash", "-c", "cd " + lord.path() + " && " + module + "/welkmo 1"},
                            25, 80, &slave, {"BBS=5.9.0development", "WWIV_INSTANCE=1"}, false, &modes,
                            {{listener, kWwivListener}, {caller.door, kWwivCaller}, {node_file, kWwivNodeFile}});
    close(caller.door);
    close(listener);
    close(node_file);
    std::string seen;
    ASSERT_TRUE(ReadUntil(door.output, kVersion, &seen)) << name << seen;
    ASSERT_TRUE(ReadUntil(door.output, "MORE", &seen)) << name << seen;
    Send(door.output, "\x04");  // Ctrl-D, WWIV's intr: a key like any other
    ASSERT_TRUE(ReadUntil(door.output, kStreet, &seen)) << name << seen;
    ASSERT_TRUE(ReadUntil(door.output, "]:", &seen)) << name << seen;
    // bash execs the door as its last command: the door is the process here.
    for (int fd : {kWwivListener, kWwivCaller, kWwivNodeFile}) {
      EXPECT_FALSE(DoorHolds(door.pid, fd)) << name << ": descriptor " << fd << " was left open";
    }
    EXPECT_EQ(ReadToEnd(caller.bbs, 0.2), "") << name << ": nothing on the leaked socket";
    Send(door.output, std::string("\r\0", 2));  // Enter as WWIV sends it
    Send(door.output, "R");                    // back to LORD
    EXPECT_EQ(WaitExit(door.pid), 0) << name;
    seen += ReadToEnd(door.output, 0.3);
    if (utf8) {
      EXPECT_EQ(seen.find("\r\r\n"), std::string::npos);
      EXPECT_TRUE(IsUtf8BeyondAscii(seen)) << seen;
      EXPECT_NE(seen.find("Demo\xc2\xa0Warrior"), std::string::npos) << "CP437's 0xFF as U+00A0";
    } else {
      ExpectExactBytes(seen, name);
    }
    struct termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_oflag, modes.c_oflag) << name << ": WWIV's modes are put back";
    EXPECT_EQ(after.c_lflag, modes.c_lflag) << name;
    EXPECT_EQ(after.c_iflag, modes.c_iflag) << name;
    EXPECT_EQ(after.c_cc[VINTR], 4) << name;
    EXPECT_EQ(StoredHostDay(module), kNewDay) << name;
    close(slave);
    close(door.input);
    close(caller.bbs);
  }
}

// The hang-up under WWIV's STDIO chain: the BBS closes the pty, the kernel
// sends SIGHUP to the session leader; the write-back follows.
TEST(WelkmoSpawnTest, WwivStdioHangUp) {
  LordDir lord;
  const std::string module = Village(lord, "DOOR32", "e/1/temp", "door32.sys", WwivDoor32(), "\n");
  ASSERT_FALSE(module.empty());
  const struct termios modes = WwivModes();
  int slave = -1;
  Child door = SpawnOnPty(lord.path(), {module + "/welkmo", "1"}, 25, 80, &slave, {}, false, &modes);
  close(slave);  // only the door holds the terminal, as under WWIV
  std::string seen;
  PlayToStreet(door.input, door.output, &seen);
  close(door.input);
  EXPECT_EQ(WaitExit(door.pid, 5), 0);
  EXPECT_EQ(StoredHostDay(module), kNewDay);
}

// WWIV's DOOR32 (Socket) chain, its default: stdin /dev/null, stdout and
// stderr its log, the caller's own Telnet connection on the descriptor line
// 2 names while line 1 says 0, the listening socket leaked. The door speaks
// Telnet on that socket, keeps it and closes the listener; the caller's
// going is the socket closing.
TEST(WelkmoSpawnTest, WwivSocketChain) {
  LordDir lord;
  const std::string module = Village(lord, "DOOR32", "e/1/temp", "door32.sys", WwivDoor32(), "\n");
  ASSERT_FALSE(module.empty());
  const SocketPair caller = LoopbackPair();
  const int listener = LoopbackListener();
  const std::string log = lord.path() + "/wwiv.log";
  Child door = SpawnWithSocket(lord.path(), {module + "/welkmo", "1"}, caller.door, kWwivCaller, log,
                               {{listener, kWwivListener}});
  close(caller.door);
  close(listener);
  std::string seen;
  ASSERT_TRUE(ReadUntil(caller.bbs, kVersion, &seen)) << seen;
  EXPECT_EQ(seen.rfind("\xff\xfb\x01", 0), 0u) << "the door negotiates: IAC WILL ECHO first";
  ASSERT_TRUE(ReadUntil(caller.bbs, "MORE", &seen)) << seen;
  Send(caller.bbs, std::string("\r\0", 2));
  ASSERT_TRUE(ReadUntil(caller.bbs, kStreet, &seen)) << seen;
  ASSERT_TRUE(ReadUntil(caller.bbs, "]:", &seen)) << seen;
  EXPECT_TRUE(DoorHolds(door.pid, kWwivCaller));
  EXPECT_FALSE(DoorHolds(door.pid, kWwivListener)) << "the BBS's port is not kept open";
  shutdown(caller.bbs, SHUT_WR);  // the caller is gone
  seen += ReadToEnd(caller.bbs);
  EXPECT_EQ(WaitExit(door.pid), 0);
  EXPECT_EQ(seen.find("\r\r\n"), std::string::npos);
  EXPECT_NE(seen.find("Demo\xff\xffWarrior"), std::string::npos) << "0xFF doubled for Telnet";
  EXPECT_EQ(StoredHostDay(module), kNewDay);
  std::ifstream in(log, std::ios::binary);
  std::stringstream logged;
  logged << in.rdbuf();
  EXPECT_EQ(logged.str().find(kStreet), std::string::npos) << "no screen in the BBS's log";
  EXPECT_NE(logged.str().find("Carrier Dropped"), std::string::npos) << logged.str();
  close(caller.bbs);
}

// WWIV's line 9 is seconds: 150 of them are two minutes, which end the
// visit (here on a clock sped up a hundredfold) after the last warning,
// with the write-back; read as minutes they would never end it.
TEST(WelkmoSpawnTest, WwivSecondsEndTheVisitAtItsLimit) {
  const char fake_time[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  if (access(fake_time, R_OK) != 0) GTEST_SKIP() << "libfaketime not installed";
  LordDir lord;
  const std::string module = Village(lord, "DOOR32", "e/1/temp", "door32.sys", WwivDoor32("150"), "\n");
  ASSERT_FALSE(module.empty());
  const SocketPair caller = LoopbackPair();
  Child door = SpawnWithSocket(lord.path(), {module + "/welkmo", "1"}, caller.door, kWwivCaller,
                               lord.path() + "/wwiv.log", {},
                               {std::string("LD_PRELOAD=") + fake_time, "FAKETIME=+0 x100",
                                "ASAN_OPTIONS=verify_asan_link_order=0"});
  close(caller.door);
  std::string seen;
  ASSERT_TRUE(ReadUntil(caller.bbs, "MORE", &seen)) << seen;
  Send(caller.bbs, "x");
  ASSERT_TRUE(ReadUntil(caller.bbs, "**** TIMEOUT ****", &seen, 20)) << seen;
  EXPECT_EQ(WaitExit(door.pid), 0);
  const size_t warning = seen.find("You have 1 minute left.");
  EXPECT_NE(warning, std::string::npos) << seen;
  EXPECT_LT(warning, seen.find("**** TIMEOUT ****"));
  EXPECT_EQ(StoredHostDay(module), kNewDay);
  close(caller.bbs);
}

}  // namespace
}  // namespace welk

namespace welk {
namespace {

// ---- Start-up refusals under each BBS's streams ----

enum class Bbs { kSynchronetStdio, kSynchronetSocket, kEnigmaStdio, kWwivStdio, kWwivSocket };

// What a refused start left: what the caller saw (everything the BBS shows
// the caller: Synchronet's translated mode shows stderr too) and what went
// to the BBS's log only.
struct RefusalSeen {
  std::string caller;
  std::string log;
  int exit_code = -1;
};

// Starts the module for node 1 with the streams `bbs` gives a door, waits
// up to a moment for the refusal, presses a key and collects the rest.
RefusalSeen StartRefused(Bbs bbs, const LordDir& lord, const std::string& module) {
  RefusalSeen seen;
  const std::vector<std::string> args = {module + "/welkmo", "1"};
  const auto collect_pty = [&](Child door, int slave) {
    close(slave);
    ReadUntil(door.output, "Welkmore:", &seen.caller, 1.5);
    Send(door.input, "x");
    seen.exit_code = WaitExit(door.pid);
    seen.caller += ReadToEnd(door.output, 0.5);
    close(door.output);
  };
  const auto collect_socket = [&](Child door, int caller) {
    ReadUntil(caller, "Welkmore:", &seen.caller, 1.5);
    Send(caller, "x");
    seen.exit_code = WaitExit(door.pid);
    seen.caller += ReadToEnd(caller, 0.5);
    close(caller);
  };
  int slave = -1;
  switch (bbs) {
    case Bbs::kSynchronetStdio: {
      Child door = SpawnOnPty(lord.path(), args, 24, 80, &slave, {"TERM=pc3"}, true);
      collect_pty(door, slave);
      seen.caller += ReadToEnd(door.errors, 0.5);  // shown to the caller as well
      break;
    }
    case Bbs::kEnigmaStdio:
      collect_pty(SpawnOnPty(lord.path(), args, 25, 80, &slave, {"TERM=xterm"}), slave);
      break;
    case Bbs::kWwivStdio: {
      const struct termios modes = WwivModes();
      const SocketPair caller = LoopbackPair();
      Child door = SpawnOnPty(lord.path(), args, 25, 80, &slave, {}, false, &modes, {{caller.door, kWwivCaller}});
      close(caller.door);
      collect_pty(door, slave);
      EXPECT_EQ(ReadToEnd(caller.bbs, 0.1), "") << "nothing on the leaked socket";
      close(caller.bbs);
      break;
    }
    case Bbs::kSynchronetSocket: {
      const SocketPair relay = LoopbackPair();
      Child door = SpawnWithSocket(lord.path(), args, relay.door, 9);
      close(relay.door);
      collect_socket(door, relay.bbs);
      seen.log = ReadToEnd(door.errors, 0.5);
      break;
    }
    case Bbs::kWwivSocket: {
      const SocketPair caller = LoopbackPair();
      const std::string log = lord.path() + "/wwiv.log";
      Child door = SpawnWithSocket(lord.path(), args, caller.door, kWwivCaller, log);
      close(caller.door);
      collect_socket(door, caller.bbs);
      std::ifstream in(log, std::ios::binary);
      std::stringstream logged;
      logged << in.rdbuf();
      seen.log = logged.str();
      break;
    }
  }
  return seen;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The widest line the caller's screen shows: ESC sequences, Telnet commands
// and NULs take no room.
size_t WidestLine(const std::string& text) {
  size_t widest = 0;
  size_t width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1b') {
      while (i + 1 < text.size() && !std::isalpha(static_cast<unsigned char>(text[i + 1]))) ++i;
      ++i;
    } else if (c == '\xff') {
      i += 2;
    } else if (c == '\r' || c == '\n') {
      width = 0;
    } else if (c != '\0') {
      widest = std::max(widest, ++width);
    }
  }
  return widest;
}

// A refusal before the kit knows the caller's stream (no LORD node file)
// and one after (a damaged welkmo.dat), under each BBS: the caller sees it
// once, in lines of at most 79 columns, and ERROR.LOG keeps it whole. Where
// the caller's socket is not yet known the caller cannot see it, and the
// BBS's log has it instead.
TEST(WelkmoRefusalTest, EachBbsCallerSeesItOnceWithinTheScreen) {
  struct Streams {
    const char* name;
    Bbs bbs;
    std::string type;
    std::string drop_dir;
    std::vector<std::string> drop;
    std::string line_end;
    bool socket;
  };
  const Streams streams[] = {
      {"Synchronet standard I/O", Bbs::kSynchronetStdio, "DOOR32", "sbbs/node1", Door32("0", "-1", kSynchronet), "\n",
       false},
      {"Synchronet socket", Bbs::kSynchronetSocket, "DOOR32", "sbbs/node1", Door32("2", "9", kSynchronet), "\n", true},
      {"ENiGMA stdio", Bbs::kEnigmaStdio, "DOOR32", "enigma/drop/node1", Door32("2", "-1", "ENiGMA-BBS"), "\r\n",
       false},
      {"WWIV STDIO", Bbs::kWwivStdio, "DOOR32", "e/1/temp", WwivDoor32(), "\n", false},
      {"WWIV DOOR32 (Socket)", Bbs::kWwivSocket, "DOOR32", "e/1/temp", WwivDoor32(), "\n", true},
  };
  for (const Streams& s : streams) {
    for (const bool kit_started : {false, true}) {
      const std::string name = std::string(s.name) + (kit_started ? ", damaged welkmo.dat" : ", no node file");
      LordDir lord;
      const std::string module = Village(lord, s.type, s.drop_dir, "door32.sys", s.drop, s.line_end);
      ASSERT_FALSE(module.empty());
      std::string line;
      if (kit_started) {
        std::ofstream(module + "/welkmo.dat", std::ios::binary | std::ios::trunc);
        line = "Welkmore: " + module + "/welkmo.dat is damaged: it holds 0 of its 777 bytes.";
      } else {
        std::filesystem::remove(lord.path() + "/node1.dat");
        line = "Welkmore: Cannot find LORD's node file node1.dat, which says how the caller is connected.";
      }
      const RefusalSeen seen = StartRefused(s.bbs, lord, module);
      EXPECT_EQ(seen.exit_code, 0) << name;
      const size_t shown = s.socket && !kit_started ? 0 : 1;
      EXPECT_EQ(Count(seen.caller, "Welkmore:"), shown) << name << ":\n" << seen.caller;
      EXPECT_LE(WidestLine(seen.caller), 79u) << name << ":\n" << seen.caller;
      if (shown == 0) {
        EXPECT_EQ(Count(seen.log, "Welkmore:"), 1u) << name << ": " << seen.log;
      }
      std::ifstream log(lord.path() + "/ERROR.LOG", std::ios::binary);
      std::stringstream entry;
      entry << log.rdbuf();
      EXPECT_NE(entry.str().find(line), std::string::npos) << name << ": " << entry.str();
    }
  }
}

}  // namespace
}  // namespace welk

namespace welk {
namespace {

// ENiGMA's known fault: a stdio door left running without any signal while
// the BBS gives its node to the next caller, writing that caller's drop
// file and LORD writing its INFO.1. The door sees its node taken within a
// few seconds (not at the inactivity limit) and ends as for a caller who
// went away, with its own caller's write-back. Left alone, it stays.
TEST(WelkmoSpawnTest, EnigmaOrphanGivesItsNodeBack) {
  struct Case {
    const char* name;
    bool drop_file;  // the drop file is rewritten too, not only INFO.1
  };
  for (const Case c : {Case{"drop file and INFO.1", true}, Case{"INFO.1 alone", false}}) {
    LordDir lord;
    Child door;
    int slave = -1;
    std::string seen;
    const std::string module = EnigmaAtStreet(lord, &door, &slave, &seen);
    ASSERT_FALSE(module.empty());
    ASSERT_FALSE(HasFatalFailure());
    if (c.drop_file) {
      usleep(4500 * 1000);  // each file looked at twice: nothing changed
      int status = 0;
      ASSERT_EQ(waitpid(door.pid, &status, WNOHANG), 0) << "ended with its files untouched";
    }
    // The next caller, Lady Brightblade (record 1), on the same node.
    std::ifstream in(lord.path() + "/info.2", std::ios::binary);
    std::stringstream other;
    other << in.rdbuf();
    std::ofstream(lord.path() + "/info.1", std::ios::binary | std::ios::trunc) << other.str();
    if (c.drop_file) {
      std::vector<std::string> drop = Door32("2", "-1", "ENiGMA-BBS");
      drop[5] = drop[6] = "Lady Brightblade";
      lord.Write("enigma/drop/node1/door32.sys", drop, "\r\n");
    }
    EXPECT_EQ(WaitExit(door.pid, 15), 0) << c.name;
    seen += ReadToEnd(door.output, 0.3);
    EXPECT_EQ(seen.find("INACTIVITY"), std::string::npos) << c.name;
    EXPECT_EQ(StoredHostDay(module), kNewDay) << c.name << ": the write-back ran";
    ExpectModesBack(slave, c.name);
    close(slave);
    close(door.input);
  }
}

}  // namespace
}  // namespace welk
