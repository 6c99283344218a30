// The real welkmo started the ways the BBSes sysops run start a native door
// on Linux, in the demo village with the module installed: Synchronet's
// standard I/O and its relayed socket, ENiGMA's standard I/O, and their
// hang-ups. Each visit reaches the version screen and Main Street with the
// bytes exact, and each end writes the caller's records back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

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
// TERM=xterm, door32.sys with CR LF line ends, comm type 2 and handle -1;
// the BBS sends SIGHUP on a drop.
TEST(WelkmoSpawnTest, EnigmaStandardIoAndItsHangUp) {
  LordDir lord;
  const std::string module =
      Village(lord, "DOOR32", "enigma/drop/node1", "door32.sys", Door32("2", "-1", "ENiGMA-BBS"), "\r\n");
  ASSERT_FALSE(module.empty());
  int slave = -1;
  Child door = SpawnOnPty(lord.path(), {module + "/welkmo", "1"}, 25, 80, &slave, {"TERM=xterm"});
  std::string seen;
  PlayToStreet(door.input, door.output, &seen);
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
