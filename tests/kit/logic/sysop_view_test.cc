// The door kit's logic above a scripted platform layer: on a system whose
// door console is the sysop's view (Windows), a socket visit is mirrored
// there with the status line, and the console's keys act on the visit and
// never reach the game; elsewhere (POSIX) the console is stderr and takes no
// keys. Comm type 0 means the console where the system says so.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/env.h"
#include "store/files.h"
#include "kit/platform.h"
#include "tests/store/support.h"
#include "tests/kit/logic/fake_platform.h"

namespace welk {
namespace {

using fake_platform::TheWorld;

constexpr std::string_view kEject = "The SYSOP has terminated the game and is returning you to the BBS!";

class SysopViewTest : public ::testing::Test {
 protected:
  SysopViewTest() { fake_platform::Reset(); }

  // LORD's node file and a DOOR32.SYS with comm type `comm`, 30 minutes.
  std::unique_ptr<Env> Start(const std::string& comm = "2") {
    WriteTextLines("node1.dat", {"BBSTYPE DOOR32", "BBSDROP " + tmp_.dir()});
    WriteTextLines(tmp_ / "door32.sys", {comm, std::to_string(fake_platform::kSocketHandle), "38400",
                                         "Test BBS", "1", "Caller", "Caller", "100", "30", "1", "1"});
    auto env = NewPlatformEnv();
    env->KitStart("node1.dat");
    KitSettings settings;
    settings.node = 1;
    settings.program_name = "LORD Welkmore";
    settings.caller_name = "Tester";
    env->ApplyKitSettings(settings);
    return env;
  }

  // The code of the end that reading a key brings, or -1 for none.
  static int EndOfNextKey(Env& env) {
    try {
      env.KitReadKey();
    } catch (const ProgramEnd& end) {
      return end.exit_code;
    }
    return -1;
  }

  testing::TempDir tmp_;
  testing::ChangeDir here_{tmp_.dir()};
};

TEST_F(SysopViewTest, TheConsoleMirrorsTheCallersScreenAboveTheStatusLine) {
  auto env = Start();
  env->KitClearScreen();
  env->KitSetColour(10);
  env->KitWrite("Hi \xff!");
  TheWorld().caller_keys = "q";
  EXPECT_EQ(env->KitReadKey(), 'q');
  const std::string& console = TheWorld().console;
  EXPECT_NE(console.find("\x1b[2J\x1b[H"), std::string::npos);
  EXPECT_NE(console.find("\x1b[0;1;32mHi  !"), std::string::npos)
      << "no Telnet escape on the console, and no byte a Telnet client would take for one";
  EXPECT_NE(console.find("\x1b[1;24r"), std::string::npos) << "the bottom row is kept for the status line";
  EXPECT_NE(console.find("\x1b[25;1H"), std::string::npos);
  EXPECT_NE(console.find(" LORD Welkmore  Tester"), std::string::npos);
  EXPECT_NE(console.find("Node 1  30 min left"), std::string::npos);
  const std::string& caller = TheWorld().to_caller;
  EXPECT_NE(caller.find("Hi \xff\xff!"), std::string::npos);
  EXPECT_EQ(caller.find("min left"), std::string::npos) << "the status line is the sysop's alone";
}

// Keys typed ahead in a burst before the first read: the screens drawn for
// them are dropped by the next clear on both screens, the Telnet offer that
// went before them is not, each screen shown has its colour, and the console
// keeps its status line.
TEST_F(SysopViewTest, ABurstOfKeysDropsItsScreensButNotTheGreetingOrTheStatusLine) {
  auto env = Start();
  TheWorld().caller_keys = std::string(200, 's') + "q";
  int screens = 0;
  char key = 0;
  do {
    env->KitClearScreen();
    // The first screen green, all others cyan: a dropped screen's change to
    // cyan must not leave the caller's terminal green.
    env->KitSetColour(screens == 0 ? 10 : 11);
    env->KitWrite("Screen");
    ++screens;
    key = env->KitReadKey();
  } while (key != 'q');
  const std::string& caller = TheWorld().to_caller;
  const std::string& console = TheWorld().console;
  EXPECT_EQ(caller.substr(0, 6), "\xff\xfb\x01\xff\xfb\x03") << "WILL ECHO, WILL SUPPRESS-GO-AHEAD first";
  for (const std::string& screen : {caller, console}) {
    size_t shown = 0;
    for (size_t at = screen.find("Screen"); at != std::string::npos; at = screen.find("Screen", at + 1)) {
      const size_t sgr = screen.rfind("\x1b[0;", at);
      ASSERT_NE(sgr, std::string::npos);
      EXPECT_EQ(screen.substr(sgr, screen.find('m', sgr) - sgr), shown == 0 ? "\x1b[0;1;32" : "\x1b[0;1;36")
          << "screen " << shown;
      ++shown;
    }
    EXPECT_GE(shown, 2u);
    EXPECT_LE(shown, 70u) << "of 201 screens drawn";
  }
  EXPECT_NE(console.find("\x1b[1;24r"), std::string::npos);
  EXPECT_NE(console.find(" LORD Welkmore  Tester", console.rfind("\x1b[2J")), std::string::npos);
}

TEST_F(SysopViewTest, TheSysopsKeysActOnTheVisitAndNeverReachTheGame) {
  auto env = Start();
  // Typing, two Up arrows and one Down: five minutes more in all.
  TheWorld().sysop_keys = "xyz\r\x1b[A\x1b[A\x1b[B";
  TheWorld().caller_keys = "q";
  EXPECT_EQ(env->KitReadKey(), 'q');
  EXPECT_EQ(env->MinutesLeft(), 35);
  TheWorld().caller_keys = "w";
  EXPECT_EQ(env->KitReadKey(), 'w') << "no key of the console is the caller's";
  EXPECT_NE(TheWorld().console.find("Node 1  35 min left"), std::string::npos);
}

TEST_F(SysopViewTest, EndsFromTheConsole) {
  struct Case {
    const char* what;
    std::string sysop_keys;
    unsigned stops;
    int code;
    bool eject_line;
  };
  const Case cases[] = {
      {"Alt-H hangs up on the caller", "\x1bh", 0, 0, true},
      {"Ctrl-C is the outside stop", "\x03", 0, 255, false},
      {"closing the window ejects", "", platform::kStopTerminate, 0, true},
      {"Ctrl-Break is the outside stop", "", platform::kStopInterrupt, 255, false},
  };
  for (const Case& c : cases) {
    fake_platform::Reset();
    auto env = Start();
    TheWorld().sysop_keys = c.sysop_keys;
    TheWorld().stops = c.stops;
    EXPECT_EQ(EndOfNextKey(*env), c.code) << c.what;
    const bool ejected = TheWorld().to_caller.find(kEject) != std::string::npos;
    EXPECT_EQ(ejected, c.eject_line) << c.what;
    EXPECT_EQ(TheWorld().console.find(kEject) != std::string::npos, c.eject_line) << c.what << ": mirrored";
  }
}

TEST_F(SysopViewTest, TakingTimeCanEndTheVisitAtItsLimit) {
  auto env = Start();
  for (int i = 0; i < 6; ++i) TheWorld().sysop_keys += "\x1b[B";  // thirty minutes less
  EXPECT_EQ(EndOfNextKey(*env), 0);
  EXPECT_EQ(env->MinutesLeft(), 0);
}

TEST_F(SysopViewTest, WithoutTheSysopsViewTheConsoleIsStderrAndTakesNoKeys) {
  TheWorld().sysop_view = false;
  auto env = Start();
  env->KitWrite("Hi");
  TheWorld().sysop_keys = "\x1bh";
  TheWorld().caller_keys = "q";
  EXPECT_EQ(env->KitReadKey(), 'q');
  EXPECT_EQ(TheWorld().console, "");
  EXPECT_EQ(TheWorld().sysop_keys, "\x1bh") << "the console was not read";
}

TEST_F(SysopViewTest, CommTypeZeroIsTheConsoleWhereTheSystemSaysSo) {
  struct Case {
    bool standard_is_console;
    const char* screen;  // where the caller's text went
  };
  for (const Case& c : {Case{true, "console"}, Case{false, "standard output"}}) {
    fake_platform::Reset();
    TheWorld().standard_is_console = c.standard_is_console;
    TheWorld().sysop_keys = "k";
    auto env = Start("0");
    env->KitWrite("Hi");
    EXPECT_EQ(env->KitReadKey(), 'k') << c.screen;
    // Local mode and stdio mode both write standard output; only local
    // mode draws the status line there.
    EXPECT_EQ(TheWorld().console.find("min left") != std::string::npos, c.standard_is_console) << c.screen;
  }
}

}  // namespace
}  // namespace welk
