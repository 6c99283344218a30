// The real WelCfg program, keys on standard input, in a module directory of
// its own.
#include <sys/wait.h>

#include <cstdlib>

#include "config_test_support.h"

namespace welk::testing {
namespace {

class ProgramTest : public ConfigToolTest {
 protected:
  void SetUp() override {
    ConfigToolTest::SetUp();
    std::filesystem::copy_file(std::string(WELK_BIN_DIR) + "/WelCfg", module_dir + "WelCfg");
  }

  // Runs the copy from LORD's directory (not its own) with `keys` as input;
  // returns the exit code.
  int RunProgram(const std::string& keys) {
    PutFile(lord_dir + "keys.txt", keys);
    const std::string command = "cd '" + lord_dir + "' && timeout 60 '" + module_dir + "WelCfg' < keys.txt > '" +
                                lord_dir + "screen.txt' 2>&1";
    const int status = std::system(command.c_str());
    screen = FileBytes(lord_dir + "screen.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string screen;
};

TEST_F(ProgramTest, InstallsFromItsOwnDirectory) {
  MakeLord("OTHER *\r\nOther\r\n");
  EXPECT_EQ(RunProgram("2" + lord_dir + "\n  Q"), 0);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), "OTHER *\r\nOther\r\n" + module_dir + "welkmo *\r\n`0LORD `2Welkmore\r\n");
  EXPECT_EQ(Config(module_dir).host_dir, lord_dir);
  EXPECT_TRUE(FileExists(module_dir + "houses.dat"));
  EXPECT_FALSE(FileExists(lord_dir + "welkmo.dat"));
  EXPECT_NE(screen.find("Installed!"), std::string::npos);
}

// A sysop's whole round: install, edit a resident and a house type, quit;
// later uninstall, which leaves LORD's module list as it was.
TEST_F(ProgramTest, InstallEditAndUninstallThroughTheRealProgram) {
  MakeLord("OTHER *\r\nOther\r\n");
  ASSERT_EQ(RunProgram("2" + lord_dir + "\n  " + "6XAlice\nQ" + "725000\nQ" + "Q"), 0);
  EXPECT_EQ(ReadRecord<ResidentRecord>(module_dir + "wplayer.dat", 0).name, "Alice");
  EXPECT_EQ(ReadRecord<ResidentRecord>(module_dir + "wplayer.dat", 1).name, "`7Unknown");
  EXPECT_EQ(ReadRecord<HouseType>(module_dir + "houses.dat", 0).cost, 5000);
  EXPECT_EQ(ReadRecord<HouseType>(module_dir + "houses.dat", 1).cost, 1000000);

  ASSERT_EQ(RunProgram("3 Q"), 0);
  EXPECT_NE(screen.find("Uninstalled!"), std::string::npos);
  EXPECT_EQ(FileBytes(lord_dir + "3rdparty.dat"), "OTHER *\r\nOther\r\n");
  EXPECT_FALSE(FileExists(module_dir + "wplayer.dat"));
  EXPECT_FALSE(FileExists(module_dir + "houses.dat"));
  EXPECT_NE(FileBytes(lord_dir + "lognow.txt").find("has DISAPPEARED!"), std::string::npos);
}

TEST_F(ProgramTest, EndOfInputInsideAPathQuestionEndsWithZero) {
  MakeLord("");
  EXPECT_EQ(RunProgram("2" + lord_dir + "nowhere\n "), 0);
  EXPECT_EQ(Count(screen, "INVALID."), 1u);
  EXPECT_TRUE(FileExists(module_dir + "welkmo.dat"));
}

TEST_F(ProgramTest, InternalErrorEndsWithOne) {
  MakeConfig(module_dir, 20);
  EXPECT_EQ(RunProgram("6"), 1);
  EXPECT_NE(screen.find("Run-time error 2: "), std::string::npos);
}

}  // namespace
}  // namespace welk::testing
