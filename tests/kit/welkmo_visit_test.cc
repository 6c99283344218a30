// The sysop's eject during a real visit of welkmo on stdio: the demo village
// with the module installed by WelCfg, the caller at the first pause.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/kit/door_harness.h"

namespace welk {
namespace {

namespace fs = std::filesystem;

TEST(WelkmoVisitTest, SigtermDuringAVisitEndsItWithExitZero) {
  const std::string bin = WELK_BIN_DIR;
  if (access((bin + "/make_demo_lord").c_str(), X_OK) != 0) GTEST_SKIP() << "make_demo_lord not built";
  LordDir lord;
  const std::string module = lord.path() + "/welkmo";
  fs::create_directory(module);
  for (const auto& entry : fs::directory_iterator(std::string(WELK_SOURCE_DIR) + "/demo/lord")) {
    if (entry.path().filename() != "players.txt") fs::copy(entry.path(), lord.path());
  }
  Child maker = SpawnPiped(lord.path(), {bin + "/make_demo_lord",
                                         std::string(WELK_SOURCE_DIR) + "/demo/lord/players.txt", lord.path()});
  ReadToEnd(maker.output);
  ASSERT_EQ(WaitExit(maker.pid), 0);
  fs::copy(bin + "/welkmo", module);
  fs::copy(bin + "/WelCfg", module);
  // Install (key 2, Enter for the parent directory as LORD's), two pauses, quit.
  Child config = SpawnPiped(module, {module + "/WelCfg"});
  Send(config.input, "2\n  Q");
  close(config.input);
  ReadToEnd(config.output);
  ASSERT_EQ(WaitExit(config.pid), 0);
  ASSERT_TRUE(fs::exists(module + "/welkmo.dat")) << "WelCfg did not install the module";
  lord.WriteDoor32();

  Child game = SpawnPiped(lord.path(), {module + "/welkmo", "1"});
  std::string seen;
  ASSERT_TRUE(ReadUntil(game.output, "MORE", &seen)) << seen;
  kill(game.pid, SIGTERM);
  seen += ReadToEnd(game.output);
  EXPECT_EQ(WaitExit(game.pid), 0);
  EXPECT_NE(seen.find("The SYSOP has terminated the game and is returning you to the BBS!\r\n"),
            std::string::npos);
  close(game.input);
}

}  // namespace
}  // namespace welk
