// Key 3: removing the module from LORD's list, and the list's reader and
// writer.
#include "config/module_list.h"

#include "store/file_io.h"
#include "config_test_support.h"

namespace welk::testing {
namespace {

using UninstallTest = ConfigToolTest;

// Case matters in a particular way here: "WELKMO" in capitals and "welkmo" both match, while the
// mixed "Welkmo" does not. The name must also be a whole last path component, so "notwelkmo" and a
// directory called "welkmo" fail.
TEST(ModuleLine, RecognisesOnlyTheModulesCommand) {
  const struct {
    const char* text;
    bool is_module;
  } cases[] = {
      {"C:\\LORD\\WELKMO\\WELKMO *", true},   // written by the DOS tool
      {"/srv/bbs/welkmore/welkmo *", true},   // written here
      {"welkmo *", true},
      {"`0LORD `2Welkmore", false},           // the name line
      {"/srv/bbs/welkmo/other *", false},     // a directory of that name
      {"/srv/bbs/notwelkmo *", false},        // not the whole component
      {"/srv/bbs/welkmore *", false},
      {"Welkmo *", false},                    // another spelling is another file
  };
  for (const auto& c : cases) EXPECT_EQ(IsModuleLine(c.text, "welkmo"), c.is_module) << c.text;
}

TEST(ModuleList, ReadAndWriteKeepEveryByte) {
  const TempDir temp;
  const std::string dir = temp.dir();
  std::filesystem::create_directories(dir);
  // Splits into six lines whose ends are CRLF, LF, CRLF, LF, CRLF and none: the 700 x's, "unix",
  // two empty lines, "lone\rcr" and "no end". A carriage return with no line feed after it is text
  // and ends no line, and each line keeps its own end so that writing can restore it.
  const std::string contents = std::string(700, 'x') + "\r\nunix\n\r\n\nlone\rcr\r\nno end";
  // The file is stored in capitals but read and written by its lower-case name, so both calls must
  // resolve to the existing file; a second file beside it would leave this one's bytes untested.
  PutFile(dir + "3RDPARTY.DAT", contents);
  const auto lines = ReadModuleList(dir + "3rdparty.dat");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].text.size(), 700u);
  EXPECT_EQ(lines[1].end, "\n");
  EXPECT_EQ(lines[4].text, "lone\rcr");
  EXPECT_EQ(lines[5].end, "");
  WriteModuleList(dir + "3rdparty.dat", lines);
  EXPECT_EQ(FileBytes(dir + "3RDPARTY.DAT"), contents);
  EXPECT_FALSE(FileExists(dir + "3RDPARTY.DAT.new"));
}

TEST(ModuleList, FailedWriteLeavesTheOldFile) {
  const TempDir temp;
  const std::string dir = temp.dir();
  std::filesystem::create_directories(dir);
  PutFile(dir + "3rdparty.dat", "keep\r\n");
  BlockReplacements(dir + "3rdparty.dat");
  // A failed write must throw, and the old list must still be whole afterwards, since it also
  // names modules other than this one.
  EXPECT_THROW(WriteModuleList(dir + "3rdparty.dat", {{"lost", "\r\n"}}), InternalError);
  EXPECT_EQ(FileBytes(dir + "3rdparty.dat"), "keep\r\n");
}

// The parameter is the command line to remove. An empty one stands for the line built from
// module_dir, which is known only once SetUp has run and so cannot be listed among the values.
class UninstallLines : public UninstallTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UninstallLines, RemovesExactlyTheTwoLines) {
  const std::string command = std::string(GetParam()).empty() ? module_dir + "welkmo *" : GetParam();
  const std::string long_line(500, 'L');
  // Near misses and odd lines surround the pair: a name line that merely starts like the module's,
  // a 500-character line, a bare LF and a last line without an end. The result must equal before +
  // after byte for byte.
  const std::string before = "C:\\LORD\\IGM\\OTHER.EXE *\r\n`0LORD `2Welkmore Annex\r\n" + long_line + "\r\n" +
                             "`0Long `2Name\n";
  const std::string after = "/bbs/third *\r\n" + long_line + " tail\r\nno end";
  MakeLord(before + command + "\r\n`0LORD `2Welkmore\r\n" + after);
  MakeConfig(module_dir, 20);
  // The mixed spellings check that data files are found and deleted whatever their case, even
  // where the file system tells cases apart.
  for (const char* name : {"wplayer.dat", "WTIME.DAT", "wversion.dat", "Houses.Dat"}) PutFile(module_dir + name, "x");

  EXPECT_EQ(Run("3 Q"), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), before + after);
  EXPECT_EQ(FileBytes(lord_dir + "lognow.txt"),
            "old news\r\n"
            "`.   `2The fabled new development of `0LORD Welkmore `2has DISAPPEARED!\r\n"
            "`.   `2Apparently they've gone belly up and have taken everything elsewhere\r\n"
            "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n");
  // Quitting writes the configuration again; everything else is gone.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(module_dir)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"welkmo.dat"});
  EXPECT_NE(Screen().find("Uninstalled!\r\n<MORE>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(WrittenHereOrByTheDosTool, UninstallLines,
                         ::testing::Values("", "C:\\LORD\\WELKMO\\WELKMO *"));

// Both commands pass as module lines, but just the last one goes, together with the name line
// after it; the earlier pair stays.
TEST_F(UninstallTest, RemovesTheLastOfSeveralModuleLines) {
  MakeLord("C:\\OLD\\WELKMO *\r\n`0LORD `2Welkmore\r\nmid\r\n" + module_dir + "welkmo *\r\nname\r\n");
  MakeConfig(module_dir, 20);
  EXPECT_EQ(Run("3 Q"), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), "C:\\OLD\\WELKMO *\r\n`0LORD `2Welkmore\r\nmid\r\n");
}

// No name line follows the command, so the removal must stop at the end of the list.
TEST_F(UninstallTest, CommandAsLastLine) {
  MakeLord("other\r\n" + module_dir + "welkmo *");
  MakeConfig(module_dir, 20);
  EXPECT_EQ(Run("3 Q"), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), "other\r\n");
}

TEST_F(UninstallTest, NotInstalledEndsWithoutWritingAnything) {
  // Only the name line: a comparison without regard to case would take it
  // for the command and remove it with the line after it.
  const std::string list = "OTHER *\r\n`0LORD `2Welkmore\r\nTHIRD *\r\nThird\r\n";
  MakeLord(list);
  MakeConfig(module_dir, 20);
  PutFile(module_dir + "wplayer.dat", "keep");
  // "51Q" switches cheats on in memory, which a normal quit would store. The 0 read back below
  // shows that this ending skips that write.
  EXPECT_EQ(Run("51Q3 Q"), 0);
  EXPECT_NE(env.local_output.find("LORD Welkmore has not been installed!\r\n"), std::string::npos);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), list);
  EXPECT_EQ(FileBytes(lord_dir + "lognow.txt"), "old news\r\n");
  EXPECT_EQ(FileBytes(module_dir + "wplayer.dat"), "keep");
  EXPECT_EQ(Config(module_dir).cheats_on, 0);
}

TEST_F(UninstallTest, InstallThenUninstallRestoresTheList) {
  const std::string list = "OTHER *\r\nOther\r\n";
  MakeLord(list);
  // No configuration exists beforehand: the install records LORD's directory, and the uninstall in
  // the same run relies on it. The spaces answer the pauses.
  EXPECT_EQ(Run("2" + lord_dir + "\n  3 Q"), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), list);
}

}  // namespace
}  // namespace welk::testing
