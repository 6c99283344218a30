// LORD's node control file and the three BBS drop files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kit/control_file.h"
#include "kit/drop_file.h"

namespace welk {
namespace {

using Lines = std::vector<std::string>;

TEST(ControlFileTest, ReadsTheKeywordsItUsesAndIgnoresTheRest) {
  struct Case {
    const char* name;
    Lines lines;
    DropFileType type;
    std::string drop;
    bool status;
    TelnetSetting telnet = TelnetSetting::kUnset;
  };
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
  for (const Case& c : cases) {
    const ControlFile control = ParseControlFile(c.lines);
    EXPECT_EQ(control.type, c.type) << c.name;
    EXPECT_EQ(control.drop, c.drop) << c.name;
    EXPECT_EQ(control.status_line, c.status) << c.name;
    EXPECT_EQ(control.telnet, c.telnet) << c.name;
  }
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/welk-kit-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Touch(const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
    FILE* f = fopen((dir_ + "/" + name).c_str(), "w");
    fclose(f);
  }
  std::string dir_;
};

using DropFilePathTest = TempDirTest;

TEST_F(DropFilePathTest, BbsdropNamesADirectoryOrTheFileItself) {
  Touch("node1/DOOR32.SYS");
  Touch("node2/mydrop.txt");
  ControlFile control;
  control.type = DropFileType::kDoor32;
  control.drop = dir_ + "/node1";  // a directory without separator; file in other case
  EXPECT_EQ(DropFilePath(control), dir_ + "/node1/DOOR32.SYS");
  control.drop = dir_ + "/node1/";
  EXPECT_EQ(DropFilePath(control), dir_ + "/node1/DOOR32.SYS");
  control.drop = dir_ + "/node2/mydrop.txt";  // the file itself, whatever its name
  EXPECT_EQ(DropFilePath(control), dir_ + "/node2/mydrop.txt");
  control.drop = dir_ + "/node2";  // no drop file there: the standard name, as spelled
  EXPECT_EQ(DropFilePath(control), dir_ + "/node2/door32.sys");
}

TEST_F(DropFilePathTest, NoBbsdropMeansTheCurrentDirectory) {
  Touch("dorinfo1.def");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  ControlFile control;
  control.type = DropFileType::kDorinfo;
  const std::string path = DropFilePath(control);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(std::filesystem::path(path).filename(), "dorinfo1.def");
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
    if (drop.comm == CommKind::kSocket) {
      EXPECT_EQ(drop.handle, cases[i].handle) << "case " << i;
    }
    EXPECT_EQ(drop.minutes_left, cases[i].minutes) << "case " << i;
  }
  // Line 4 names the BBS, which tells whether its socket is relayed.
  EXPECT_EQ(ParseDoor32({"2", "5", "38400", " Synchronet BBS for Linux  Version 3.22a\r"}).bbs_name,
            "Synchronet BBS for Linux  Version 3.22a");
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

TEST(DropFileTest, LordInfoFileHasTheMinutesOnLineFive) {
  EXPECT_EQ(ParseInfoMinutes({"3", "3", "RIP NO", "FAIRY NO", "42", "Joe"}), 42);
  EXPECT_EQ(ParseInfoMinutes({"3", "3", "RIP NO", "FAIRY NO"}), -1);
  EXPECT_EQ(ParseInfoMinutes({"3", "3", "RIP NO", "FAIRY NO", "x"}), -1);
}

}  // namespace
}  // namespace welk
