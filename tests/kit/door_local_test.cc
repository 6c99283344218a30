// Local mode: the sysop plays at the console, here a pseudo-terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/kit/door_harness.h"

namespace welk {
namespace {

class DoorLocalTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (slave_ >= 0) close(slave_);
    if (door_.input >= 0) close(door_.input);
  }
  // Starts the door on an 80x25 terminal and waits for its first screen.
  void Start(const std::vector<std::string>& env = {}) {
    door_ = SpawnOnPty(dir_.path(), {kTestDoor, "1"}, 25, 80, &slave_, env);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    ASSERT_TRUE(ReadUntil(door_.output, "Welcome", &out_)) << out_;
    ASSERT_TRUE(ReadUntil(door_.output, "\r\n", &out_)) << out_;
  }
  // Ends the visit with `key` and checks the console's mode came back.
  void EndWith(const std::string& key, int exit_code) {
    Send(door_.input, key);
    ReadUntil(door_.output, "\x1b[r", &out_);
    EXPECT_EQ(WaitExit(door_.pid), exit_code);
    struct termios after {};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_EQ(after.c_oflag, before_.c_oflag);
  }
  LordDir dir_;
  Child door_;
  int slave_ = -1;
  struct termios before_ {};
  std::string out_;
};

TEST_F(DoorLocalTest, ColoursClearAndTheStatusLineOnTheBottomRow) {
  dir_.Write("node1.dat", {"**Seth Able's Node Data System, for node 1", "BBSTYPE LOCAL"});
  dir_.Write("info.1", {"1", "3", "RIP NO", "FAIRY NO", "30"});
  Start({"LANG=C", "LC_ALL=", "LC_CTYPE="});
  // Game text scrolls in rows 1-24; the status line is drawn on row 25 in
  // yellow on blue, 79 cells wide, and the cursor goes back where it was.
  EXPECT_NE(out_.find("\x1b[1;24r"), std::string::npos);
  const std::string status = "\x1b" "7\x1b[25;1H\x1b[0;1;33;44m Kit Test Door  Tester";
  const size_t at = out_.find(status);
  ASSERT_NE(at, std::string::npos) << out_;
  const size_t text = out_.find(" Kit", at);
  const size_t back = out_.find("\x1b" "8", text);
  ASSERT_NE(back, std::string::npos);
  const std::string line = out_.substr(text, back - text);
  EXPECT_EQ(line.size(), 79u);
  EXPECT_NE(line.find("Node 1  30 min left "), std::string::npos) << line;
  EXPECT_NE(out_.find("\x1b[2J\x1b[H"), std::string::npos);
  EXPECT_NE(out_.find("\x1b[0;1;32mWelcome\x1b[0;31m \xb0 "), std::string::npos) << out_;
  EndWith("q", 0);
}

TEST_F(DoorLocalTest, KeysArriveRawAndCtrlCIsTheOutsideStop) {
  dir_.Write("node1.dat", {"BBSTYPE LOCAL"});
  Start();
  struct termios during {};
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  Send(door_.input, "x\r");
  ASSERT_TRUE(ReadUntil(door_.output, "key 13", &out_)) << out_;
  EXPECT_NE(out_.find("key 120"), std::string::npos);
  EXPECT_EQ(out_.find("x\r"), std::string::npos) << "no echo of the key itself";
  EndWith("\x03", 255);
}

TEST_F(DoorLocalTest, Utf8ConsoleShowsCp437AsUtf8AndStatusOffLeavesTheBottomRow) {
  dir_.Write("node1.dat", {"BBSTYPE LOCAL", "STATUS OFF"});
  Start({"LC_ALL=C.UTF-8"});
  EXPECT_NE(out_.find("Welcome\x1b[0;31m \u2591\u00a0"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("\x1b[1;24r"), std::string::npos);
  EXPECT_EQ(out_.find("\x1b[25;1H"), std::string::npos);
  Send(door_.input, "q");
  EXPECT_EQ(WaitExit(door_.pid), 0);
}

// Synchronet and others run stdio doors on a pseudo-terminal and write comm
// type 0: the terminal is then the caller's stream, not the sysop's console.
TEST_F(DoorLocalTest, ABbsPseudoTerminalIsTheCallersStream) {
  dir_.WriteDoor32();
  Start({"LC_ALL=C.UTF-8"});
  struct termios during {};
  ASSERT_EQ(tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "keys one by one, no echo";
  EXPECT_EQ(during.c_oflag & OPOST, 0u) << "the bytes as written";
  EXPECT_EQ(out_.find("\x1b[1;24r"), std::string::npos) << "no status line for the caller";
  EXPECT_NE(out_.find("Welcome\x1b[0;31m \xb0 \r\n"), std::string::npos)
      << "CP437 as it is (the BBS converts for its callers), 0xFF as a space, CR LF as written";
  Send(door_.input, "\x03x");
  ASSERT_TRUE(ReadUntil(door_.output, "key 120", &out_)) << out_;
  EXPECT_NE(out_.find("key 3"), std::string::npos) << "Ctrl-C is the caller's key";
  Send(door_.input, "q");
  EXPECT_EQ(WaitExit(door_.pid), 0);
  struct termios after {};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, FreshTerminalModes().c_lflag);
  EXPECT_EQ(after.c_oflag, FreshTerminalModes().c_oflag);
}

TEST_F(DoorLocalTest, SigtermEndsALocalVisitAndRestoresTheConsole) {
  dir_.Write("node1.dat", {"BBSTYPE LOCAL"});
  Start();
  kill(door_.pid, SIGTERM);
  ASSERT_TRUE(ReadUntil(door_.output, "returning you to the BBS!", &out_)) << out_;
  EXPECT_EQ(WaitExit(door_.pid), 0);
  struct termios after {};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
}

}  // namespace
}  // namespace welk

namespace welk {
namespace {

// The configuration tool's side on a terminal: one key at a time, raw and
// without echo, a cooked line with the terminal's echo, the mode put back.
TEST(ConsoleTerminalTest, RawKeysCookedLinesAndCtrlC) {
  LordDir dir;
  int slave = -1;
  const struct termios before = FreshTerminalModes();
  Child tool = SpawnOnPty(dir.path(), {kTestDoor, "console"}, 25, 80, &slave);
  std::string seen;
  // The terminal's output processing makes each CR LF a CR CR LF.
  ASSERT_TRUE(ReadUntil(tool.output, "ready\r", &seen)) << seen;
  Send(tool.input, "x");
  ASSERT_TRUE(ReadUntil(tool.output, "key 120\r", &seen)) << seen;
  EXPECT_EQ(seen.find("x"), std::string::npos) << "a key is not echoed";
  Send(tool.input, "l");
  usleep(100000);  // the line is read in the terminal's own mode
  Send(tool.input, "hi\r");
  ASSERT_TRUE(ReadUntil(tool.output, "line [hi]", &seen)) << seen;
  EXPECT_NE(seen.find("hi\r\n"), std::string::npos) << "the terminal echoes a typed line";
  Send(tool.input, "\x03");
  EXPECT_EQ(WaitExit(tool.pid), 255);
  struct termios after {};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(slave);
  close(tool.input);
}

}  // namespace
}  // namespace welk
