// Key 2: the installation dialogue and InstallModule.
#include "config_test_support.h"

namespace welk::testing {
namespace {

using InstallTest = ConfigToolTest;

// An entry is two lines: the command with " *" at its end, then the name to show. This list ends
// with a line end, so a new entry can follow directly.
constexpr const char* kOtherModules = "C:\\LORD\\IGM\\OTHER.EXE *\r\n`0Other `2Place\r\n";

// After the menu key and the path, one space answers the pause after VERIFIED! and the other the
// pause after Installed!; Q then leaves the menu.
std::string InstallKeys(const std::string& lord_dir) { return "2" + lord_dir + "\n" + "  Q"; }

TEST_F(InstallTest, InstallsIntoLord) {
  MakeLord(kOtherModules);
  // The two old files differ in case, so the installation has to find a file whatever its
  // spelling. A plain create of "houses.dat" would leave HOUSES.DAT beside it on a case-sensitive
  // file system.
  PutFile(module_dir + "HOUSES.DAT", "old");
  PutFile(module_dir + "wplayer.dat", "old");
  EXPECT_EQ(Run(InstallKeys(lord_dir)), 0);

  // No game file exists in the module directory in this test, so the command falls back to the
  // lower-case name "welkmo".
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"),
            std::string(kOtherModules) + module_dir + "welkmo *\r\n`0LORD `2Welkmore\r\n");
  EXPECT_EQ(FileBytes(lord_dir + "lognow.txt"),
            "old news\r\n"
            "`.   `2The fabled new development of `0LORD Welkmore `2has officially opened on\r\n"
            "`.   `2the far end of the forest.  It is rumored that there are cottages left!\r\n"
            "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n");

  const ConfigRecord config = Config(module_dir);
  EXPECT_EQ(config.host_dir, lord_dir);
  EXPECT_EQ(config.data_version, 20);
  EXPECT_EQ(config.max_house_level, 6);
  EXPECT_EQ(ReadFirstLine(module_dir + "wversion.dat"), "20");
  EXPECT_EQ(FileBytes(module_dir + "wversion.dat"), "20\r\n");

  // The name is resolved first because the file may still carry its old upper-case spelling after
  // being rewritten.
  EXPECT_EQ(FileBytes(ResolveFileName(module_dir + "houses.dat")), BuiltInHousesBytes());
  std::string residents;
  for (int i = 0; i < 150; ++i) residents += FreshResidentBytes();
  EXPECT_EQ(FileBytes(ResolveFileName(module_dir + "wplayer.dat")), residents);
  // The old spellings were replaced, not joined by a second file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(module_dir),
                          std::filesystem::directory_iterator{}),
            4);

  const std::string screen = Screen();
  // parent_path merely drops a separator at the end of a path. module_dir ends in one, so the
  // expected parent is worked out from the form shown on the screen.
  const std::string parent = std::filesystem::path(ShownDirectory(module_dir)).parent_path().string();
  EXPECT_NE(screen.find("Please Enter path to LORD (" + parent + "):"), std::string::npos);
  EXPECT_NE(screen.find("Path is ... VERIFIED!\r\n<MORE>"), std::string::npos);
  EXPECT_NE(screen.find("Now Resetting Users...\r\nNow Creating HOUSES.DAT file for v2.00...\r\n\r\n"
                        "Installed!\r\n\r\n<MORE>"),
            std::string::npos);
}

TEST_F(InstallTest, KeepsOptionsAndCarriesOnTheLastLineWithoutEnd) {
  // The last line has no end, so a CR LF must come before the new entry or the command would be
  // glued to "last line". The bare LF in the middle has to stay as it is.
  MakeLord("OTHER *\r\nOther\nlast line");
  ConfigRecord config;
  config.host_dir = module_dir;
  config.cheats_on = 1;
  config.track_crimes = 1;
  config.host_day = 42;
  // This one is not carried over: the installation sets the level back to 6, while the switches
  // and the day keep their values.
  config.max_house_level = 3;
  config.raw[300] = 0x55;  // the reserved part is written as zeros
  CreateRecordFile<ConfigRecord>(module_dir + "welkmo.dat", {config});

  EXPECT_EQ(Run(InstallKeys(lord_dir)), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"),
            "OTHER *\r\nOther\nlast line\r\n" + module_dir + "welkmo *\r\n`0LORD `2Welkmore\r\n");
  const ConfigRecord after = Config(module_dir);
  EXPECT_EQ(after.cheats_on, 1);
  EXPECT_EQ(after.track_crimes, 1);
  EXPECT_EQ(after.host_day, 42);
  EXPECT_EQ(after.max_house_level, 6);
  EXPECT_EQ(after.raw[300], 0);
}

TEST_F(InstallTest, CommandLineUsesTheGameFileAsSpelled) {
  // An empty list gets the entry without a leading line end; otherwise it would start with a blank
  // line.
  MakeLord("");
  // Only the name of this file matters. It is found regardless of case, and its own spelling goes
  // into the command line.
  PutFile(module_dir + "WelkMo", "");
  EXPECT_EQ(Run(InstallKeys(lord_dir)), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), module_dir + "WelkMo *\r\n`0LORD `2Welkmore\r\n");
}

TEST_F(InstallTest, EmptyAnswerMeansTheParentOfTheModuleDirectory) {
  // The module directory sits inside LORD's directory.
  module_dir = lord_dir + "welkmore" + kPathSeparator;
  // SetUp places the module directory beside LORD's, where the parent would be the wrong answer,
  // so the test moves it inside.
  std::filesystem::create_directories(module_dir);
  MakeLord("");
  EXPECT_EQ(Run("2\n  Q"), 0);
  EXPECT_NE(Screen().find("Please Enter path to LORD (" + ShownDirectory(lord_dir) + "):"), std::string::npos);
  EXPECT_EQ(Config(module_dir).host_dir, lord_dir);
}

TEST_F(InstallTest, InvalidPathIsAskedAgain) {
  MakeLord("");
  // A NUL would cut the tested path short at the file itself.
  const std::string cut_short = lord_dir + "3rdparty.dat" + std::string(1, '\0');
  // Each refused path costs one space for its pause before the question returns: two refusals,
  // then the valid path. The NUL is appended as a one-character string because a literal would end
  // at it and add nothing.
  EXPECT_EQ(Run("2" + lord_dir + "nowhere\n " + cut_short + "\n " + lord_dir + "\n  Q"), 0);
  EXPECT_EQ(Count(Screen(), "Path is ... INVALID.\r\n<MORE>"), 2u);
  EXPECT_EQ(Count(Screen(), "Please Enter path to LORD ("), 3u);
  EXPECT_EQ(Config(module_dir).host_dir, lord_dir);
}

TEST_F(InstallTest, EndOfInputLeavesThePathQuestion) {
  MakeLord("");
  // The path is invalid and the keys end after its pause. The repeated question must then give up
  // instead of looping, and the list stays empty.
  EXPECT_EQ(Run("2" + lord_dir + "x\n "), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), "");
}

TEST_F(InstallTest, MissingNewsFileEndsWithoutWritingTheConfiguration) {
  PutFile(lord_dir + "3rdparty.dat", kOtherModules);
  MakeConfig(module_dir, 0);
  // The keys switch cheats on in the options screen before installing, so there is an unsaved
  // change in memory when the installation stops.
  EXPECT_EQ(Run("51Q2" + lord_dir + "\n Q"), 0);
  EXPECT_NE(Screen().find("LORD is not installed!  (or LogNow.TXT does not exist).  Please install\r\n"
                          "LORD before attempting to install Welkmore. (or create a LogNow.txt in your\r\n"
                          "LORD directory).\r\n"),
            std::string::npos);
  // The unsaved switch is lost, because this ending bypasses the write that quitting from the menu
  // does.
  EXPECT_EQ(Config(module_dir).cheats_on, 0);
  // The news file has to be checked before the list is extended or the residents are created;
  // otherwise a stopped installation would leave LORD with half an entry.
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), kOtherModules);
  EXPECT_FALSE(FileExists(module_dir + "wplayer.dat"));
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
}

TEST_F(InstallTest, InstallingTwiceChangesNothing) {
  MakeLord(kOtherModules);
  ASSERT_EQ(Run(InstallKeys(lord_dir)), 0);
  // Changes made since the first installation must survive the second.
  PutFile(module_dir + "wplayer.dat", "played");
  PutFile(module_dir + "wversion.dat", "20\r\n");
  const std::string list = FileBytes(lord_dir + "3rdparty.dat");
  const std::string news = FileBytes(lord_dir + "lognow.txt");
  const std::string houses = FileBytes(module_dir + "houses.dat");

  // The screen text accumulates over runs, so the first run's "Installed!" would still be found
  // below.
  env.local_output.clear();
  EXPECT_EQ(Run(InstallKeys(lord_dir)), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), list);
  EXPECT_EQ(FileBytes(lord_dir + "lognow.txt"), news);
  EXPECT_EQ(FileBytes(module_dir + "wplayer.dat"), "played");
  EXPECT_EQ(FileBytes(module_dir + "houses.dat"), houses);
  EXPECT_EQ(Screen().find("Installed!"), std::string::npos);
}

TEST_F(InstallTest, ModuleLineFoundBeyondTheFirstFiftyCharacters) {
  // A Linux path is often longer than the 50 characters the DOS tool looked
  // at; the module must still be seen as installed.
  const std::string line = "/srv/bbs/doors/lord/modules/welkmore/installed/here/welkmo *";
  ASSERT_GT(line.size(), 50u);
  std::string list;
  for (int i = 0; i < 120; ++i) list += "OTHER" + std::to_string(i) + " *\r\nname\r\n";
  list += line + "\r\n`0LORD `2Welkmore\r\n";
  MakeLord(list);
  EXPECT_EQ(Run(InstallKeys(lord_dir)), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), list);
}

}  // namespace
}  // namespace welk::testing
