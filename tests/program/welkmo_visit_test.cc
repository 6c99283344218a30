// The sysop's eject during a real visit of welkmo on stdio: the demo village
// with the module installed by WelCfg, the caller at the first pause.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/kit/door_harness.h"

namespace welk {
namespace {

TEST(WelkmoVisitTest, SigtermDuringAVisitEndsItWithExitZero) {
  LordDir lord;
  const std::string module = MakeVillage(lord);
  ASSERT_FALSE(module.empty()) << "the village could not be set up";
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
