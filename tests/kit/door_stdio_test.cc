// The door on stdin/stdout, the way Synchronet, ENiGMA and others run native
// doors on Linux: comm type 0 and no terminal on stdin.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/kit/door_harness.h"

namespace welk {
namespace {

const std::string kScreen = "\x1b[2J\x1b[H\x1b[0;1;32mWelcome\x1b[0;31m \xb0\xff\r\n";
const std::string kCarrier = "Carrier Dropped, returning to BBS.\r\n";

// The door's own report on stderr: "door: exit=E keys=K writes=W".
long Stat(const std::string& errors, const std::string& name) {
  const size_t at = errors.find(" " + name + "=");
  return at == std::string::npos ? -1 : std::stol(errors.substr(at + name.size() + 2));
}

class DoorStdioTest : public ::testing::Test {
 protected:
  Child Start() {
    Child child = SpawnPiped(dir_.path(), {kTestDoor, "1"});
    EXPECT_TRUE(ReadUntil(child.output, kScreen, &out_)) << out_;
    return child;
  }
  LordDir dir_;
  std::string out_;
};

TEST_F(DoorStdioTest, ScreenBytesKeysAndTheEndOfInput) {
  dir_.WriteDoor32();
  Child door = Start();
  EXPECT_EQ(out_, kScreen);  // clear, colours, CP437 bytes as they are, CR LF
  // CR LF and CR NUL are one Enter each; an arrow key is no key.
  Send(door.input, std::string("x\r\n\r\0\x1b[Ay", 9));
  ASSERT_TRUE(ReadUntil(door.output, "key 121\r\n", &out_)) << out_;
  EXPECT_EQ(out_.substr(kScreen.size()), "key 120\r\nkey 13\r\nkey 13\r\nkey 121\r\n");
  close(door.input);
  const std::string rest = ReadToEnd(door.output);
  EXPECT_EQ(rest.find("Carrier"), std::string::npos) << "the local line stays off the caller's stream";
  const std::string errors = ReadToEnd(door.errors);
  EXPECT_NE(errors.find(kCarrier), std::string::npos) << errors;
  EXPECT_EQ(WaitExit(door.pid), 0);
}

TEST_F(DoorStdioTest, LocalLinesStayOutOfTheCallersStreamWhenStderrIsThatStream) {
  dir_.WriteDoor32();
  Child door = SpawnPiped(dir_.path(), {"/bin/sh", "-c", "exec " + kTestDoor + " 1 2>&1"});
  ASSERT_TRUE(ReadUntil(door.output, kScreen, &out_)) << out_;
  close(door.input);
  out_ += ReadToEnd(door.output);
  EXPECT_EQ(WaitExit(door.pid), 0);
  EXPECT_EQ(out_, kScreen + "door: exit=0 keys=0 writes=1\n");
}

TEST_F(DoorStdioTest, AWholeScreenGoesOutInOneWrite) {
  dir_.WriteDoor32();
  Child door = Start();
  std::string screens = kScreen;
  for (int i = 0; i < 5; ++i) {
    Send(door.input, "s");
    screens += kScreen;
    ASSERT_TRUE(ReadUntil(door.output, screens, &out_)) << out_;
  }
  Send(door.input, "q");
  const std::string errors = ReadToEnd(door.errors);
  EXPECT_EQ(WaitExit(door.pid), 0);
  // The first screen and one per 's'; 'q' sends nothing.
  EXPECT_EQ(Stat(errors, "keys"), 6) << errors;
  EXPECT_EQ(Stat(errors, "writes"), 6) << errors;
}

// A burst of keys typed ahead (one write, read at once) draws no screen for
// its keys until the last few: each clear drops the held screen before it.
TEST_F(DoorStdioTest, ABurstOfKeysIsAnsweredWithTheScreensOfItsLastFewKeys) {
  dir_.WriteDoor32();
  Child door = Start();
  Send(door.input, std::string(1000, 's') + "q");
  out_ += ReadToEnd(door.output);
  const std::string errors = ReadToEnd(door.errors);
  EXPECT_EQ(WaitExit(door.pid), 0);
  EXPECT_EQ(Stat(errors, "keys"), 1001) << errors;
  size_t screens = 0;
  while (out_.compare(screens * kScreen.size(), kScreen.size(), kScreen) == 0) ++screens;
  EXPECT_EQ(out_.size(), screens * kScreen.size()) << "only whole screens, colours intact";
  EXPECT_GE(screens, 2u);
  EXPECT_LE(screens, 100u) << "1001 screens were drawn, " << screens << " sent";
}

TEST_F(DoorStdioTest, TheLineEditorReadsThroughTheKit) {
  dir_.WriteDoor32();
  Child door = Start();
  Send(door.input, "lab\x1b[Dc\x7f" "d\r");
  ASSERT_TRUE(ReadUntil(door.output, "line [", &out_)) << out_;
  ASSERT_TRUE(ReadUntil(door.output, "]\r\n", &out_)) << out_;
  EXPECT_NE(out_.find("line [abd]"), std::string::npos) << out_;
  Send(door.input, "q");
  EXPECT_EQ(WaitExit(door.pid), 0);
}

TEST_F(DoorStdioTest, SignalsEndTheVisitNormally) {
  struct Case {
    int signal;
    int exit_code;
    std::string caller_sees;
    std::string console_sees;
  };
  const Case cases[] = {
      {SIGTERM, 0, "\r\nThe SYSOP has terminated the game and is returning you to the BBS!\r\n", ""},
      {SIGHUP, 0, "", kCarrier},
      {SIGINT, 255, "", ""},
  };
  for (const Case& c : cases) {
    dir_.WriteDoor32();
    out_.clear();
    Child door = Start();
    kill(door.pid, c.signal);
    const std::string rest = ReadToEnd(door.output);
    const std::string errors = ReadToEnd(door.errors);
    EXPECT_EQ(WaitExit(door.pid), c.exit_code) << "signal " << c.signal;
    EXPECT_EQ(rest, c.caller_sees) << "signal " << c.signal;
    EXPECT_EQ(errors.rfind(c.console_sees + "door: exit=", 0), 0u) << errors;
    close(door.input);
  }
}

// A stop that comes during the waits of a lock is taken up after them: an
// end inside one would cut a record sequence, or the exit write-back, short.
TEST_F(DoorStdioTest, AStopDuringSleepsEndsTheVisitAtTheNextKitCall) {
  dir_.WriteDoor32();
  Child door = Start();
  Send(door.input, "w");
  std::string errors;
  ASSERT_TRUE(ReadUntil(door.errors, "waiting\n", &errors)) << errors;
  kill(door.pid, SIGTERM);
  const std::string rest = ReadToEnd(door.output);
  errors += ReadToEnd(door.errors);
  EXPECT_EQ(WaitExit(door.pid), 0);
  EXPECT_EQ(errors.rfind("waiting\nwaited\ndoor: exit=0", 0), 0u) << errors;
  EXPECT_EQ(rest, "\r\nThe SYSOP has terminated the game and is returning you to the BBS!\r\n");
  close(door.input);
}

TEST_F(DoorStdioTest, ACallerThatStopsReadingIsACarrierLoss) {
  dir_.WriteDoor32();
  Child door = Start();
  close(door.output);
  Send(door.input, "x");  // its answer fails with EPIPE
  const std::string errors = ReadToEnd(door.errors);
  EXPECT_NE(errors.find(kCarrier), std::string::npos) << errors;
  EXPECT_EQ(WaitExit(door.pid), 0);
}

TEST_F(DoorStdioTest, TimeLeftComesFromTheDropFileOrLordsInfoFile) {
  dir_.WriteDoor32("0", "-1", "45");
  Child door = Start();
  Send(door.input, "m");
  ASSERT_TRUE(ReadUntil(door.output, "minutes 45\r\n", &out_)) << out_;
  close(door.input);
  EXPECT_EQ(WaitExit(door.pid), 0);

  dir_.WriteDoor32("0", "-1", "");
  dir_.Write("info.1", {"3", "3", "RIP NO", "FAIRY NO", "17", "Joe"});
  out_.clear();
  door = Start();
  Send(door.input, "m");
  ASSERT_TRUE(ReadUntil(door.output, "minutes 17\r\n", &out_)) << out_;
  close(door.input);
  EXPECT_EQ(WaitExit(door.pid), 0);

  // The node as it was typed names the info file the game reads too.
  LordDir other;
  other.Write("info.01", {"3", "3", "RIP NO", "FAIRY NO", "23"});
  other.Write("info.1", {"3", "3", "RIP NO", "FAIRY NO", "99"});
  out_.clear();
  door = SpawnPiped(other.path(), {kTestDoor, "01"});
  ASSERT_TRUE(ReadUntil(door.output, kScreen, &out_)) << out_;
  Send(door.input, "m");
  ASSERT_TRUE(ReadUntil(door.output, "minutes 23\r\n", &out_)) << out_;
  close(door.input);
  EXPECT_EQ(WaitExit(door.pid), 0);
}

TEST_F(DoorStdioTest, NoTimeLeftEndsWithTheTimeLimitNotice) {
  dir_.WriteDoor32("0", "-1", "0");
  Child door = Start();
  out_ += ReadToEnd(door.output);
  EXPECT_EQ(out_, kScreen + "\r\n**** TIMEOUT ****\r\n");
  EXPECT_EQ(WaitExit(door.pid), 0);
}

TEST_F(DoorStdioTest, WithoutAControlFileTheCallerIsOnStdio) {
  Child door = Start();
  Send(door.input, "q");
  EXPECT_EQ(WaitExit(door.pid), 0);
}

// BBSTYPE LOCAL is the sysop at the console even when stdin is no terminal:
// the local lines share stdout with the game, nothing goes to stderr.
TEST_F(DoorStdioTest, BbstypeLocalIsTheConsoleEvenOnPipes) {
  dir_.Write("node1.dat", {"BBSTYPE LOCAL"});
  Child door = Start();
  close(door.input);
  out_ += ReadToEnd(door.output);
  const std::string errors = ReadToEnd(door.errors);
  EXPECT_EQ(WaitExit(door.pid), 0);
  EXPECT_EQ(out_, kScreen + kCarrier + "\x1b[0m");  // the console colour reset at the end
  EXPECT_EQ(errors.rfind("door: exit=0", 0), 0u) << errors;
}

TEST_F(DoorStdioTest, AStartThatCannotReachACallerSaysWhyOnTheConsole) {
  struct Case {
    const char* name;
    std::vector<std::string> node_file;
    std::string drop_name;
    std::vector<std::string> drop;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"drop file missing", {"BBSTYPE DOORSYS"}, "", {}, "DOOR.SYS"},
      {"a BBS type the kit cannot read", {"BBSTYPE WWIV"}, "", {}, "WWIV"},
      {"no BBSTYPE", {"**header", "BBSDROP ."}, "", {}, "node1.dat"},
      {"a serial port", {"BBSTYPE DORINFO"}, "DORINFO1.DEF",
       {"BBS", "A", "B", "COM2", "2400 BAUD,N,8,1", "0", "J", "C", "T", "1", "10", "30"}, "COM2"},
      {"a socket that is no socket", {"BBSTYPE DOOR32"}, "door32.sys",
       {"2", "0", "0", "BBS", "1", "A", "B", "1", "30", "1", "1"}, "descriptor 0"},
      {"an unreadable connection line", {"BBSTYPE DOORSYS"}, "door.sys", {"MODEM", ""}, "MODEM"},
  };
  for (const Case& c : cases) {
    LordDir dir;
    dir.Write("NODE1.DAT", c.node_file);  // any case
    if (!c.drop_name.empty()) dir.Write(c.drop_name, c.drop);
    Child door = SpawnPiped(dir.path(), {kTestDoor, "1"});
    const std::string out = ReadToEnd(door.output);
    const std::string errors = ReadToEnd(door.errors);
    EXPECT_EQ(WaitExit(door.pid), 0) << c.name;
    EXPECT_EQ(out, "") << c.name;
    const std::string first_line = errors.substr(0, errors.find('\n'));
    EXPECT_NE(first_line.find(c.said), std::string::npos) << c.name << ": " << errors;
    EXPECT_EQ(errors.find("door: exit=0"), first_line.size() + 1) << c.name << ": " << errors;
    close(door.input);
  }
}

}  // namespace
}  // namespace welk

namespace welk {
namespace {

// The local side alone, as the configuration tool uses it, on piped input.
TEST(ConsoleSideTest, KeysAndLinesFromPipedInputAndTheEndOfInput) {
  LordDir dir;
  Child tool = SpawnPiped(dir.path(), {kTestDoor, "console"});
  Send(tool.input, std::string("a\r\nb\r\0c\nd\x1b[Ale\r\nlabcdefgh\n", 26));
  close(tool.input);
  const std::string out = ReadToEnd(tool.output);
  EXPECT_EQ(WaitExit(tool.pid), 0);  // the end of input ends a prompt, it does not loop
  EXPECT_EQ(out,
            "\x1b[0;1;31m\x1b[2J\x1b[H\x1b[3;5Hready\r\n"
            "key 97\r\nkey 13\r\nkey 98\r\nkey 13\r\nkey 99\r\nkey 13\r\nkey 100\r\n"
            "line [e]\r\nline [abcde]\r\n");
}

}  // namespace
}  // namespace welk

namespace welk {
namespace {

// The kit's minutes-long limits, run on a clock sped up a hundredfold by
// libfaketime (Debian package libfaketime).
const char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

Child SpawnFast(const LordDir& dir) {
  return SpawnPiped(dir.path(), {kTestDoor, "1"},
                    {std::string("LD_PRELOAD=") + kFakeTime, "FAKETIME=+0 x100",
                     "ASAN_OPTIONS=verify_asan_link_order=0"});
}

TEST(KitLimitsTest, NoKeyForThreeMinutesEndsTheVisitAfterAWarning) {
  if (access(kFakeTime, R_OK) != 0) GTEST_SKIP() << "libfaketime not installed";
  LordDir dir;
  dir.WriteDoor32();
  Child door = SpawnFast(dir);
  const std::string out = ReadToEnd(door.output, 30);
  EXPECT_EQ(WaitExit(door.pid), 0);
  const size_t warning = out.find("Are you still there?");
  const size_t end = out.find("\r\nINACTIVITY TIMEOUT!\r\n");
  ASSERT_NE(end, std::string::npos) << out;
  EXPECT_LT(warning, end);
  EXPECT_EQ(out.size(), end + 23) << "the line is the last the caller sees";
  close(door.input);
}

TEST(KitLimitsTest, TheTimeLimitEndsAVisitThatKeepsTyping) {
  if (access(kFakeTime, R_OK) != 0) GTEST_SKIP() << "libfaketime not installed";
  LordDir dir;
  dir.WriteDoor32("0", "-1", "2");
  Child door = SpawnFast(dir);
  std::string out;
  ASSERT_TRUE(ReadUntil(door.output, "Welcome", &out)) << out;
  Send(door.input, "m");
  ASSERT_TRUE(ReadUntil(door.output, "minutes 2\r\n", &out)) << out;
  // Keys keep coming, so inactivity never trips; the two minutes do.
  bool ended = false;
  for (int i = 0; i < 400 && !ended; ++i) {
    Send(door.input, "x");
    usleep(10000);
    ended = ReadUntil(door.output, "**** TIMEOUT ****\r\n", &out, 0.001);
  }
  EXPECT_TRUE(ended) << out;
  EXPECT_EQ(WaitExit(door.pid), 0);
  close(door.input);
}

}  // namespace
}  // namespace welk
