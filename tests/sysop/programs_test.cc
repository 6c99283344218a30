// The two programs as a sysop first meets them: --version, and WelCfg's
// uninstall key before anything was installed.
#include <filesystem>
#include <string>

#include "sysop_support.h"

namespace welk::testing {
namespace {

namespace fs = std::filesystem;

TEST(VersionTest, BothProgramsPrintTheVersionAndTouchNoFile) {
  const struct {
    const char* program;
    std::string text;
  } cases[] = {
      {"welkmo", "LORD Welkmore v" WELK_VERSION "\n"},
      {"WelCfg", "LORD Welkmore Configuration v" WELK_VERSION "\n"},
  };
  for (const auto& c : cases) {
    // The program in a module directory of its own, run from a LORD-like
    // directory that has a node file a start would read.
    LordDir dir;
    const std::string module = dir.path() + "/module/";
    fs::create_directory(module);
    fs::copy(kBin + "/" + c.program, module);
    dir.Write("node1.dat", {"BBSTYPE LOCAL"});
    const Finished run = RunToEnd(dir.path(), {module + c.program, "--version"});
    EXPECT_EQ(run.exit_code, 0) << c.program;
    EXPECT_EQ(run.output, c.text) << c.program;
    EXPECT_EQ(run.errors, "") << c.program;
    EXPECT_EQ(Names(module), std::set<std::string>{c.program}) << c.program;
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"module", "node1.dat"})) << c.program;
  }
}

class FirstRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(module_);
    fs::copy(kBin + "/WelCfg", module_);
  }
  LordDir dir_;
  const std::string module_ = dir_.path() + "/welkmo/";
};

TEST_F(FirstRunTest, UninstallBeforeAnyInstallSaysSoAndWhatToDo) {
  const Finished run = RunToEnd(module_, {module_ + "WelCfg"}, "3");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("LORD Welkmore has not been installed!\r\n"), std::string::npos) << run.output;
  // The directory the tool knows before an install is its own.
  EXPECT_NE(run.output.find("There is no LORD module list (3rdparty.dat) in " + dir_.path() + "/welkmo,"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("press 2 to install"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Run-time error"), std::string::npos) << run.output;
  EXPECT_EQ(Names(module_), (std::set<std::string>{"WelCfg", "welkmo.dat"}));
}

TEST_F(FirstRunTest, AModuleListThatCannotBeReadIsStillAnError) {
  // LORD's directory named by the record holds a "3rdparty.dat" that is a
  // directory: there is a list, and reading it fails.
  const std::string lord = dir_.path() + "/lord/";
  fs::create_directories(lord + "3rdparty.dat");
  ConfigRecord config;
  config.host_dir = lord;
  config.data_version = 20;
  config.max_house_level = 6;
  CreateRecordFile<ConfigRecord>(module_ + "welkmo.dat", {config});
  const Finished run = RunToEnd(module_, {module_ + "WelCfg"}, "3");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Run-time error"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("has not been installed"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace welk::testing
