// The door on stdin/stdout, the way Synchronet, ENiGMA and others run native
// doors on Linux, here on pipes; and the starts the kit refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/kit/door_harness.h"

namespace welk {
namespace {

// 0xFF goes out as a space: a BBS or client further on could take it for IAC.
const std::string kScreen = "\x1b[2J\x1b[H\x1b[0;1;32mWelcome\x1b[0;31m \xb0 \r\n";
const std::string kCarrier = "Carrier Dropped, returning to BBS.\r\n";
// The colours are put back at the end.
const std::string kReset = "\x1b[0m";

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

// CHARSET UTF-8 in the node file, for a BBS that passes bytes on as they are
// (WWIV) to UTF-8 callers: CP437 goes out as UTF-8, 0xFF as its no-break
// space; typing in UTF-8 is read as before (é as CP437 130).
TEST_F(DoorStdioTest, CharsetUtf8SendsTheScreenAsUtf8) {
  dir_.WriteDoor32();
  dir_.Write("node1.dat", {"**Seth Able's Node Data System, for node 1", "BBSTYPE DOOR32",
                           "BBSDROP " + dir_.path(), "CHARSET UTF-8"});
  Child door = SpawnPiped(dir_.path(), {kTestDoor, "1"});
  const std::string screen = "\x1b[2J\x1b[H\x1b[0;1;32mWelcome\x1b[0;31m \xe2\x96\x91\xc2\xa0\r\n";
  ASSERT_TRUE(ReadUntil(door.output, screen, &out_)) << out_;
  EXPECT_EQ(out_, screen);
  Send(door.input, "\xc3\xa9q");
  out_ += ReadToEnd(door.output);
  EXPECT_EQ(out_.substr(screen.size()), "key 130\r\n" + kReset);
  EXPECT_EQ(WaitExit(door.pid), 0);
}

// The time left as the BBS means it: WWIV's line 9 in seconds, checked
// against LORD's info.1 minutes, the smaller holding.
TEST(DoorTimeLeftTest, TheDropFileAndLordsInfoFile) {
  struct Case {
    const char* bbs;
    const char* line9;
    const char* info_minutes;  // null: no info.1
    const char* shown;
  };
  const Case cases[] = {
      {"WWIV 5.9.0", "15120", nullptr, "minutes 252"},
      {"WWIV 5.9.0", "15120", "15120", "minutes 252"},  // LORD took WWIV's seconds for minutes
      {"ENiGMA-BBS", "546", "30", "minutes 30"},
      {"Test BBS", "20", "60", "minutes 20"},
      {"Test BBS", "none", "45", "minutes 45"},
  };
  for (const Case& c : cases) {
    LordDir dir;
    dir.WriteDoor32();
    dir.Write("door32.sys", {"0", "-1", "38400", c.bbs, "1", "Real Name", "Tester", "100", c.line9, "1", "1"});
    if (c.info_minutes != nullptr) {
      dir.Write("info.1", {"0", "3", "RIP NO", "NO", c.info_minutes, "Tester"});
    }
    Child door = SpawnPiped(dir.path(), {kTestDoor, "1"});
    Send(door.input, "mq");
    std::string out;
    EXPECT_TRUE(ReadUntil(door.output, std::string(c.shown) + "\r\n", &out)) << c.bbs << " " << c.line9 << ": " << out;
    EXPECT_EQ(WaitExit(door.pid), 0);
    close(door.input);
  }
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
  // The first screen and one per 's'; 'q' sends the colour reset.
  EXPECT_EQ(Stat(errors, "keys"), 6) << errors;
  EXPECT_EQ(Stat(errors, "writes"), 7) << errors;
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
  // The end puts the colour back.
  const std::string reset = "\x1b[0m";
  ASSERT_TRUE(out_.size() >= reset.size() && out_.compare(out_.size() - reset.size(), reset.size(), reset) == 0);
  out_.resize(out_.size() - reset.size());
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
      {SIGTERM, 0, "\r\nThe SYSOP has terminated the game and is returning you to the BBS!\r\n" + kReset, ""},
      {SIGHUP, 0, "", kCarrier},  // the line is gone: nothing more is sent
      {SIGINT, 255, kReset, ""},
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
  EXPECT_EQ(rest, "\r\nThe SYSOP has terminated the game and is returning you to the BBS!\r\n" + kReset);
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
  other.Write("node01.dat", {"BBSTYPE DOOR32"});
  other.Write("door32.sys", {"0", "-1", "38400", "BBS", "1", "A", "B", "100", "", "1", "1"});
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
  EXPECT_EQ(out_, kScreen + "\r\n**** TIMEOUT ****\r\n" + kReset);
  EXPECT_EQ(WaitExit(door.pid), 0);
}

// A COM port in DOOR.SYS or DORINFO1.DEF is what BBSes write for every
// remote caller, and ENiGMA's DOOR32.SYS names descriptor -1 with comm type
// 2: the caller is on standard I/O in each.
TEST_F(DoorStdioTest, ComPortsAndASocketThatIsNoneMeanStandardIo) {
  struct Case {
    const char* name;
    std::string type;
    std::string drop_name;
    std::vector<std::string> drop;
  };
  std::vector<std::string> door_sys(52, "");
  door_sys[0] = "COM1:";
  door_sys[18] = "30";
  const std::vector<Case> cases = {
      {"DOOR.SYS with COM1:", "DOORSYS", "DOOR.SYS", door_sys},
      {"DORINFO1.DEF with COM1", "DORINFO", "DORINFO1.DEF",
       {"BBS", "A", "B", "COM1", "38400 BAUD,N,8,1", "0", "J", "C", "T", "1", "10", "30"}},
      {"comm type 2, handle -1", "DOOR32", "door32.sys",
       {"2", "-1", "38400", "ENiGMA 0.0.14", "1", "A", "B", "1", "546", "1", "1"}},
      {"comm type 2, a descriptor that is no socket", "DOOR32", "door32.sys",
       {"2", "0", "38400", "BBS", "1", "A", "B", "1", "30", "1", "1"}},
  };
  for (const Case& c : cases) {
    LordDir dir;
    dir.Write("node1.dat", {"BBSTYPE " + c.type});
    dir.Write(c.drop_name, c.drop);
    std::string out;
    Child door = SpawnPiped(dir.path(), {kTestDoor, "1"});
    EXPECT_TRUE(ReadUntil(door.output, kScreen, &out)) << c.name << ": " << out;
    Send(door.input, "x");
    EXPECT_TRUE(ReadUntil(door.output, "key 120\r\n", &out)) << c.name << ": " << out;
    Send(door.input, "q");
    EXPECT_EQ(WaitExit(door.pid), 0) << c.name;
    close(door.input);
  }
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

// Who is at the other end is unknown then: the line goes to standard output,
// where a stdio caller reads, and to standard error, the BBS's log.
TEST_F(DoorStdioTest, AStartThatCannotReachACallerSaysWhyToTheCallerAndTheConsole) {
  struct Case {
    const char* name;
    std::vector<std::string> node_file;
    std::string drop_name;
    std::vector<std::string> drop;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"no node file", {}, "", {}, "node file node1.dat"},
      {"drop file missing", {"BBSTYPE DOORSYS"}, "", {}, "DOOR.SYS"},
      {"a BBS type the kit cannot read", {"BBSTYPE WWIV"}, "", {}, "WWIV"},
      {"no BBSTYPE", {"**header", "BBSDROP ."}, "", {}, "node1.dat"},
      {"a serial port", {"BBSTYPE DOOR32"}, "door32.sys",
       {"1", "1", "2400", "BBS", "1", "A", "B", "1", "30", "1", "1"}, "serial port"},
      {"an unreadable connection line", {"BBSTYPE DOORSYS"}, "door.sys", {"MODEM", ""}, "MODEM"},
  };
  for (const Case& c : cases) {
    LordDir dir;
    if (!c.node_file.empty()) dir.Write("NODE1.DAT", c.node_file);  // any case
    if (!c.drop_name.empty()) dir.Write(c.drop_name, c.drop);
    Child door = SpawnPiped(dir.path(), {kTestDoor, "1"});
    close(door.input);  // no key will come: the line is not held
    const std::string out = ReadToEnd(door.output);
    const std::string errors = ReadToEnd(door.errors);
    EXPECT_EQ(WaitExit(door.pid), 0) << c.name;
    EXPECT_EQ(out.find("\r\n"), out.size() - 2) << c.name << ": one line: " << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(errors, out + "door: exit=0 keys=0 writes=1\n") << c.name;
  }
}

// The BBS may clear the screen as soon as the door ends: the line is held
// for a few seconds, or until the caller presses a key.
TEST_F(DoorStdioTest, ARefusalStaysUntilAKey) {
  Child door = SpawnPiped(dir_.path(), {kTestDoor, "1"});
  ASSERT_TRUE(ReadUntil(door.output, "node1.dat", &out_)) << out_;
  usleep(300000);
  int status = 0;
  EXPECT_EQ(waitpid(door.pid, &status, WNOHANG), 0) << "the line must stay a moment";
  Send(door.input, "x");
  EXPECT_EQ(WaitExit(door.pid, 1.5), 0) << "a key ends the wait";
  close(door.input);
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
            "line [e]\r\nline [abcde]\r\n\x1b[0m");  // the colour put back at the end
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
  EXPECT_EQ(out.substr(end + 23), kReset) << "the line is the last the caller sees";
  close(door.input);
}

TEST(KitLimitsTest, TheTimeLimitEndsAVisitThatKeepsTypingAfterTwoWarnings) {
  if (access(kFakeTime, R_OK) != 0) GTEST_SKIP() << "libfaketime not installed";
  LordDir dir;
  dir.WriteDoor32("0", "-1", "6");
  Child door = SpawnFast(dir);
  std::string out;
  ASSERT_TRUE(ReadUntil(door.output, "Welcome", &out)) << out;
  Send(door.input, "m");
  ASSERT_TRUE(ReadUntil(door.output, "minutes 6\r\n", &out)) << out;
  // Keys keep coming, so inactivity never trips; the six minutes do.
  bool ended = false;
  for (int i = 0; i < 2000 && !ended; ++i) {
    Send(door.input, "x");
    usleep(10000);
    ended = ReadUntil(door.output, "**** TIMEOUT ****\r\n", &out, 0.001);
  }
  EXPECT_TRUE(ended) << out;
  EXPECT_EQ(WaitExit(door.pid), 0);
  const std::string five = "\r\nYou have 5 minutes left.\r\n";
  const std::string one = "\r\nYou have 1 minute left.\r\n";
  const size_t at_five = out.find(five);
  const size_t at_one = out.find(one);
  ASSERT_NE(at_five, std::string::npos) << out;
  ASSERT_NE(at_one, std::string::npos) << out;
  EXPECT_LT(at_five, at_one);
  EXPECT_EQ(out.find(five, at_five + 1), std::string::npos) << "each warning once";
  EXPECT_EQ(out.find(one, at_one + 1), std::string::npos) << "each warning once";
  close(door.input);
}

}  // namespace
}  // namespace welk
