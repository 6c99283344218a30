// What a caller types, through the real welkmo on standard I/O as a BBS
// runs it: the bytes of a UTF-8 terminal with arrow keys, and a flood of
// junk keys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "store/files.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

class TypingProgramTest : public TownTest {
 protected:
  TypingProgramTest() {
    ResidentRecord home = FreshResident();
    home.name = "Bob";
    home.owns_house = 1;
    home.house_type = 0;
    home.house_name = "Oak Hall";
    WriteResident(1, home);
    testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  }
};

TEST_F(TypingProgramTest, ArrowKeysAnswerNothingAndANameShowsWhatIsStored) {
  testing::RealVisit visit(Module("welkmo"), 1);
  const std::vector<testing::RealVisit::Step> steps = {
      {"bug reports!", " "},
      // Up and Down on Main Street used to take the default: back to LORD.
      {"Where do you wish to go", "\x1b[A\x1b[B" "y"},
      {"What is your wish", "c"},
      // "AB", Left, Backspace, "Z", TAB, e acute and a euro sign in UTF-8,
      // then more than the name keeps.
      {"Enter New House Name: ", "AB\x1b[D\bZ\t\xc3\xa9\xe2\x82\xac" + std::string(35, 'x') + "\r"},
      {"MORE", " "},
      {"What is your wish", "r"},
      {"MORE", " "},
      {"Where do you wish to go", "r"},
  };
  const std::string stuck = visit.Follow(steps);
  ASSERT_EQ(stuck, "") << visit.screen();
  EXPECT_EQ(visit.Wait(), 0) << visit.screen();
  const std::string stored = "AZ\x82" + std::string(27, 'x');
  EXPECT_EQ(Resident(1).house_name, stored);
  const std::string& screen = visit.screen();
  EXPECT_NE(screen.find("AB\b \bZ\x82" + std::string(27, 'x') + "\r\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("House Name Now - "), std::string::npos);
  EXPECT_EQ(screen.find("\x1b[A"), std::string::npos) << "no typed byte is echoed raw";
}

// Keys from a file arrive all at once: the menu is drawn for the last few.
TEST_F(TypingProgramTest, AFloodOfJunkKeysAtTheHouseMenuWritesAFewScreens) {
  std::string keys = " y";
  const std::string junk = "0123456789bfhijkmnopqsuvxyz!?#*\r";
  for (size_t i = 0; keys.size() < 20000; ++i) keys += junk[i * 7 % junk.size()];
  keys += "r r";
  testing::PutFile(Lord("keys"), keys);
  const pid_t child = fork();
  if (child == 0) {
    dup2(open(Lord("keys").c_str(), O_RDONLY), STDIN_FILENO);
    dup2(open(Lord("screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
    dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
    const std::string program = Module("welkmo");
    execl(program.c_str(), "welkmo", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto written = std::filesystem::file_size(Lord("screen"));
  // One house menu is about 900 bytes; one per key would be 18 MB.
  EXPECT_LT(written, 200u * 1024) << written << " bytes for " << keys.size() << " keys";
  EXPECT_EQ(Resident(1).house_name, "Oak Hall");
}

}  // namespace
}  // namespace welk
