// LORD's node control file and the three BBS drop files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/control_file.h"
#include "kit/drop_file.h"

namespace welk {
namespace {

using Lines = std::vector<std::string>;

// Each row is parsed on its own and checked in four fields; the row's name goes into the failure
// message.
TEST(ControlFileTest, ReadsTheKeywordsItUsesAndIgnoresTheRest) {
  struct Case {
    const char* name;
    Lines lines;
    DropFileType type;
    std::string drop;
    bool status;
    // The initializer lets rows that have no TELNET line leave this field out.
    TelnetSetting telnet = TelnetSetting::kUnset;
  };
  // A row without a STATUS line expects true, so the status line is on unless a live line turns it
  // off. A bare BBSTYPE gives kUnsupported, while no BBSTYPE at all gives kMissing. In the last
  // row the unreadable second TELNET value puts the setting back to kUnset; the OFF before it does
  // not survive.
  const std::vector<Case> cases = {
      {"a real LORD file",
       {"**Seth Able's Node Data System, for node 1", "BBSNAME Welk BBS", "BBSTYPE DOORSYS",
        "COMPORT 0", "LOCKBAUD 0", "STATUS ON", "STATFORE 14", "BBSDROP /bbs/node1/"},
       DropFileType::kDoorSys, "/bbs/node1/", true},
      {"keywords and values in any case, CR left on the line",
       {"bbstype door32\r", "bbsdrop /bbs/n2/door32.sys\r", "status off\r"},
       DropFileType::kDoor32, "/bbs/n2/door32.sys", false},
      {"a switched-off line does not count",
       {";BBSTYPE DOORSYS", "BBSTYPE Dorinfo", ";STATUS OFF"}, DropFileType::kDorinfo, "", true},
      {"order does not matter, the last BBSTYPE wins",
       {"BBSDROP /x", "BBSTYPE DOORSYS", "BBSTYPE Local"}, DropFileType::kLocal, "/x", true},
      {"a type the kit cannot read", {"BBSTYPE WWIV"}, DropFileType::kUnsupported, "", true},
      {"no BBSTYPE at all", {"**header", "BBSDROP /y"}, DropFileType::kMissing, "/y", true},
      {"a keyword that only starts like one", {"BBSTYPEX DOOR32", "STATUSLINE OFF"},
       DropFileType::kMissing, "", true},
      {"blank lines and a bare keyword", {"", "   ", "BBSTYPE", "BBSDROP", "TELNET"},
       DropFileType::kUnsupported, "", true},
      {"the sysop says the socket is relayed", {"BBSTYPE DOOR32", "telnet off\r"},
       DropFileType::kDoor32, "", true, TelnetSetting::kOff},
      {"or that it is the caller's own Telnet", {"TELNET On", ";TELNET OFF"}, DropFileType::kMissing,
       "", true, TelnetSetting::kOn},
      {"a TELNET value that is neither", {"TELNET OFF", "TELNET maybe"}, DropFileType::kMissing, "",
       true, TelnetSetting::kUnset},
  };
  struct Charset {
    Lines lines;
    bool utf8;
  };
  // UTF-8 has to be asked for: no line, a bare keyword and a switched-off line all leave it false.
  // Where two lines disagree the later one counts, so CP437 after UTF-8 gives false.
  const std::vector<Charset> charsets = {
      {{"CHARSET UTF-8"}, true},  {{"charset utf8\r"}, true}, {{"CHARSET CP437"}, false},
      {{";CHARSET UTF-8"}, false}, {{"CHARSET"}, false},       {{"CHARSET UTF-8", "CHARSET CP437"}, false},
      {{}, false},
  };
  for (const Charset& c : charsets) {
    // The message quotes only the first line, and the empty row has none to quote, hence the
    // guard.
    EXPECT_EQ(ParseControlFile(c.lines).utf8, c.utf8) << (c.lines.empty() ? "" : c.lines[0]);
  }
  for (const Case& c : cases) {
    const ControlFile control = ParseControlFile(c.lines);
    EXPECT_EQ(control.type, c.type) << c.name;
    EXPECT_EQ(control.drop, c.drop) << c.name;
    EXPECT_EQ(control.status_line, c.status) << c.name;
    EXPECT_EQ(control.telnet, c.telnet) << c.name;
  }
}

// Gives each test a directory of its own, removed with all its contents afterwards. The aliases
// below reuse it under other names so that their tests are reported as separate suites.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/welk-kit-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Touch(const std::string& name) {
    // Creates the parent directories first, so a name such as "node1/DOOR32.SYS" works in the
    // still empty directory.
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
    FILE* f = fopen((dir_ + "/" + name).c_str(), "w");
    fclose(f);
  }
  std::string dir_;
};

using DropFilePathTest = TempDirTest;

// The drop file as the kit's start finds it: the path the control file
// names, found in any case with its stamp.
TEST_F(DropFilePathTest, BbsdropNamesADirectoryOrTheFileItself) {
  // node1 holds the standard name in capitals, node2 only a file with a name of its own. Naming
  // node2 as a directory therefore finds no drop file, while naming its file in full does.
  Touch("node1/DOOR32.SYS");
  Touch("node2/mydrop.txt");
  ControlFile control;
  control.type = DropFileType::kDoor32;
  // Captures control by reference, so each call looks up the drop value set just before it.
  const auto found = [&] { return FindStamped(DropFilePath(control)); };
  control.drop = dir_ + "/node1";  // a directory without separator; file in other case
  EXPECT_EQ(found().path, dir_ + "/node1/DOOR32.SYS");
  EXPECT_TRUE(found().stamp.exists);
  control.drop = dir_ + "/node1/";
  EXPECT_EQ(found().path, dir_ + "/node1/DOOR32.SYS");
  control.drop = dir_ + "/node2/mydrop.txt";  // the file itself, whatever its name
  EXPECT_EQ(found().path, dir_ + "/node2/mydrop.txt");
  control.drop = dir_ + "/node2/MYDROP.TXT";  // the file itself in another case
  EXPECT_EQ(found().path, dir_ + "/node2/mydrop.txt");
  control.drop = dir_ + "/node2";  // no drop file there: the standard name, as spelled
  EXPECT_EQ(found().path, dir_ + "/node2/door32.sys");
  EXPECT_FALSE(found().stamp.exists);
}

TEST_F(DropFilePathTest, NoBbsdropMeansTheCurrentDirectory) {
  Touch("dorinfo1.def");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The working directory belongs to the whole process, so it is put back before the expectations
  // run. The stamp was already taken inside the directory, and only the file name is compared,
  // which leaves open whether the path is relative.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  ControlFile control;
  control.type = DropFileType::kDorinfo;
  const StampedFile found = FindStamped(DropFilePath(control));
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(std::filesystem::path(found.path).filename(), "dorinfo1.def");
  EXPECT_TRUE(found.stamp.exists);
}

Lines Door32(const std::string& type, const std::string& handle, const std::string& minutes) {
  return {type, handle, "38400", "Synchronet 3.19", "7", "Real Name", "Handle", "100", minutes, "1", "1"};
}

TEST(DropFileTest, Door32CommTypeHandleAndMinutes) {
  struct Case {
    Lines lines;
    CommKind comm;
    int handle;
    int minutes;
  };
  const std::vector<Case> cases = {
      {Door32("0", "-1", "45"), CommKind::kStandard, -1, 45},
      {Door32("0", "6", "45"), CommKind::kStandard, 6, 45},  // WWIV names its caller's socket with 0
      {Door32("2", "5", "60"), CommKind::kSocket, 5, 60},
      {Door32("2", "0", "60"), CommKind::kSocket, 0, 60},  // descriptor 0 is a socket too
      {Door32(" 2 ", " 7\r", " 30 \r"), CommKind::kSocket, 7, 30},
      {Door32("2", "none", "30"), CommKind::kSocket, -1, 30},
      {Door32("1", "1", "30"), CommKind::kSerial, -1, 30},
      {Door32("3", "1", "30"), CommKind::kUnknown, -1, 30},
      {Door32("telnet", "1", "30"), CommKind::kUnknown, -1, 30},
      {Door32("0", "-1", "lots"), CommKind::kStandard, -1, -1},
      {Door32("0", "-1", "-5"), CommKind::kStandard, -1, -1},
      {Door32("0", "-1", "99999999999"), CommKind::kStandard, -1, -1},
      {{"0", "-1"}, CommKind::kStandard, -1, -1},  // cut short: no minutes line
      {{}, CommKind::kUnknown, -1, -1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const DropFile drop = ParseDoor32(cases[i].lines);
    EXPECT_EQ(drop.comm, cases[i].comm) << "case " << i;
    // The handle is compared for sockets and standard streams only; the -1 in the serial and
    // unknown rows is a filler that nothing checks.
    if (drop.comm == CommKind::kSocket || drop.comm == CommKind::kStandard) {
      EXPECT_EQ(drop.handle, cases[i].handle) << "case " << i;
    }
    EXPECT_EQ(drop.minutes_left, cases[i].minutes) << "case " << i;
  }
  // Line 4 names the BBS, which tells whether its socket is relayed.
  EXPECT_EQ(ParseDoor32({"2", "5", "38400", " Synchronet BBS for Linux  Version 3.22a\r"}).bbs_name,
            "Synchronet BBS for Linux  Version 3.22a");
  // Three lines stop short of the name, which then stays empty.
  EXPECT_EQ(ParseDoor32({"2", "5", "38400"}).bbs_name, "");
}

Lines DoorSys(const std::string& port, const std::string& minutes) {
  Lines lines(52, "");
  lines[0] = port;
  lines[17] = "3600";  // seconds left: the kit reads the minutes line
  lines[18] = minutes;
  return lines;
}

Lines Dorinfo(const std::string& port, const std::string& minutes) {
  return {"Welk BBS", "Sys", "Op", port, "38400 BAUD,N,8,1", " 0", "JOE", "CALLER", "Town", "1", "100", minutes, "-1"};
}

TEST(DropFileTest, DoorSysAndDorinfoPortsAndMinutes) {
  struct Case {
    DropFile drop;
    CommKind comm;
    int minutes;
  };
  // Port 0 means the standard streams and a higher number a COM port, with or without the colon.
  // No digits, a minus sign or another device name gives kUnknown, yet the minutes are still read.
  // In the row of 60 equal lines the minutes line holds "COM0:", which is no number, hence -1.
  const std::vector<Case> cases = {
      {ParseDoorSys(DoorSys("COM0:", "55")), CommKind::kStandard, 55},
      {ParseDoorSys(DoorSys("com0:\r", " 55 ")), CommKind::kStandard, 55},
      {ParseDoorSys(DoorSys("COM1:", "55")), CommKind::kComPort, 55},
      {ParseDoorSys(DoorSys("COM12", "55")), CommKind::kComPort, 55},
      {ParseDoorSys(DoorSys("LPT1:", "55")), CommKind::kUnknown, 55},
      {ParseDoorSys(DoorSys("COM:", "55")), CommKind::kUnknown, 55},
      {ParseDoorSys(DoorSys("COM-1:", "55")), CommKind::kUnknown, 55},
      {ParseDoorSys(Lines(31, "")), CommKind::kUnknown, -1},
      {ParseDoorSys(Lines(60, "COM0:")), CommKind::kStandard, -1},  // longer files are fine
      {ParseDorinfo(Dorinfo("COM0", "20")), CommKind::kStandard, 20},
      {ParseDorinfo(Dorinfo("COM2", "20")), CommKind::kComPort, 20},
      {ParseDorinfo(Dorinfo("COM0", "")), CommKind::kStandard, -1},
      {ParseDorinfo({"BBS", "a", "b", "COM0"}), CommKind::kStandard, -1},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].drop.comm, cases[i].comm) << "case " << i;
    EXPECT_EQ(cases[i].drop.minutes_left, cases[i].minutes) << "case " << i;
  }
}

// WWIV's line 9 holds seconds; other BBSes' minutes, also where a name
// merely contains the letters.
TEST(DropFileTest, Door32LineNineIsSecondsWhenTheBbsIsWwiv) {
  struct Case {
    std::string bbs;
    std::string line9;
    int minutes;
  };
  // Seconds are divided by 60 and rounded down: 15120 gives 252, 150 gives 2 and 59 gives 0. The
  // name must begin with WWIV in any case, so "Not WWIV" and "WWI" keep 150 as minutes.
  const std::vector<Case> cases = {
      {"WWIV 5.9.0", "15120", 252}, {"wwiv 5.9", "150", 2},   {"WWIV", "59", 0},
      {"WWIV 5.9.0", "x", -1},      {"Synchronet", "150", 150}, {"Not WWIV", "150", 150},
      {"WWI", "150", 150},
  };
  for (const Case& c : cases) {
    const DropFile drop = ParseDoor32({"0", "6", "38400", c.bbs, "1", "Sysop Tester", "SYSOP", "255", c.line9});
    EXPECT_EQ(drop.minutes_left, c.minutes) << c.bbs << " " << c.line9;
  }
}

// A value of -1 is unknown and drops out, leaving the other one; only two unknowns give -1. Zero
// is a real value, so 0 against 40 stays 0 and is not taken for a missing number.
TEST(DropFileTest, TheSmallerOfTheDropFilesAndLordsMinutesHolds) {
  EXPECT_EQ(TimeLeftMinutes(546, 30), 30);  // ENiGMA gives every caller 546
  EXPECT_EQ(TimeLeftMinutes(252, 15120), 252);  // LORD read WWIV's seconds as minutes
  EXPECT_EQ(TimeLeftMinutes(0, 40), 0);
  EXPECT_EQ(TimeLeftMinutes(-1, 40), 40);
  EXPECT_EQ(TimeLeftMinutes(40, -1), 40);
  EXPECT_EQ(TimeLeftMinutes(-1, -1), -1);
}

using FileStampTest = TempDirTest;

// A rewrite (another caller's file in place of this one's) shows in the
// stamp, a file left alone does not; a file that is gone is not counted.
TEST_F(FileStampTest, ARewrittenOrReplacedFileIsSeen) {
  const std::string path = dir_ + "/door32.sys";
  std::filesystem::create_directories(dir_);
  const auto write = [&](const std::string& text) {
    FILE* f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
  };
  write("2\n-1\n");
  const FileStamp first = StampOf(path);
  ASSERT_TRUE(first.exists);
  // Two stamps of an untouched file must agree, or every later check would report a new caller.
  EXPECT_FALSE(Replaced(first, StampOf(path)));
  // The same bytes, written again for the next caller a moment later.
  const auto written = std::filesystem::last_write_time(path);
  write("2\n-1\n");
  // Sets the time two seconds on, so the change shows even where the file system keeps coarse
  // times. Path, text and length are the same as before, which leaves the time to give the rewrite
  // away.
  std::filesystem::last_write_time(path, written + std::chrono::seconds(2));
  EXPECT_TRUE(Replaced(first, StampOf(path)));
  const FileStamp second = StampOf(path);
  // From here the second stamp is the baseline. Moving the file away leaves nothing at the path,
  // which does not count as a replacement; a file that appears there later does.
  std::filesystem::rename(path, path + ".old");
  EXPECT_FALSE(Replaced(second, StampOf(path))) << "gone";
  write("2\n-1\n\n");  // a new file in its place
  EXPECT_TRUE(Replaced(second, StampOf(path)));
  // A baseline taken where no file existed never reports a replacement, even against a file that
  // is there now.
  EXPECT_FALSE(Replaced(StampOf(dir_ + "/none"), StampOf(path))) << "not there at the start";
}

// The minutes sit at index 4. A file of four lines, or a fifth line that is no number, gives -1,
// which TimeLeftMinutes() treats as unknown.
TEST(DropFileTest, LordInfoFileHasTheMinutesOnLineFive) {
  EXPECT_EQ(ParseInfoMinutes({"3", "3", "RIP NO", "FAIRY NO", "42", "Joe"}), 42);
  EXPECT_EQ(ParseInfoMinutes({"3", "3", "RIP NO", "FAIRY NO"}), -1);
  EXPECT_EQ(ParseInfoMinutes({"3", "3", "RIP NO", "FAIRY NO", "x"}), -1);
}

}  // namespace
}  // namespace welk
