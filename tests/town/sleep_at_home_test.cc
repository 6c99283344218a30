// Going to sleep at home and waking up: the lines, LORD's away file byte for
// byte, the node marker (player 0 only), the spouse's mail and the flag that
// brings a woken caller into the house.
#include "town/sleep_at_home.h"

#include <gtest/gtest.h>

#include "town/town.h"
#include "tests/fixtures/house_fixture.h"

namespace welk {
namespace {

// Drives GoToSleep and WakeUp on resident records and LORD files set up on disk, then checks the
// screen text, the files left behind and whether the run ends. Tests move Bob in, adjust his
// record where needed, load a Game from it and feed scripted keys through MemEnv. Going to bed and
// declining to wake both end in ProgramEnd, while waking returns to the caller. Records must be
// written before the game is loaded, because the game works on what it read then.
constexpr char kSettle[] =
    "\r\nYou settle down for a good night sleep, hoping that none attempt to harm\r\n"
    "you as you slumber...\r\n";
constexpr char kSecurity[] = "The last sound you hear is \"Security System Active\"\r\n";
// The leading N is the echo of the answer, in upper case even when the caller typed n.
constexpr char kStayAsleep[] =
    "N\r\nYou take a look at your clock and can't believe you were gonna get up\r\n"
    "this early.  Your head falls back to your pillow and you promptly fall asleep.\r\n";
constexpr char kWake[] = "\r\n\r\nYou wake up from your pleasant slumber to a brand new day!\r\n";
constexpr char kHorse[] = "You stop and pet your horse in the garage on your way out.\r\n";
constexpr char kSong[] =
    "You can't help feeling so great you're tempted to sing a song\r\n"
    "about Veldraxis!  However, you lose that\r\n"
    "feeling quickly and proceed with your daily life\r\n";

class SleepAtHomeTest : public HouseTest {
 protected:
  // Player `player` (Bob's house) as a loaded game; at home when `asleep`.
  std::unique_ptr<Game> Sleeper(MemEnv& env, int16_t player, bool asleep, uint8_t horse = 0) const {
    // Player 1's record is the template for whichever player is asked for, so player 0 gets the
    // same house under another number. MoveIn has to have run before this.
    ResidentRecord home = Resident(1);
    home.at_home = asleep ? 1 : 0;
    home.horse_in_garage = horse;
    home.has_garage = 1;
    WriteResident(player, home);
    return LoadedGame(env, player);
  }
  std::string AwayFile(const std::string& first_line) const {
    return first_line + "\r\n" + module_dir + "welkmo *\r\n";
  }
};

TEST_F(SleepAtHomeTest, GoingToSleepTellsLordAndTheSpouseAndEndsTheRun) {
  struct Case {
    const char* name;
    bool married;
    uint8_t security;
    std::string shown;
  };
  const Case cases[] = {
      {"married, no security system", true, 0, std::string(kSettle) + std::string(kPause)},
      {"unmarried, security system", false, 1, std::string(kSettle) + kSecurity + std::string(kPause)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HouseStart start;
    start.married = c.married;
    MoveIn(start);
    // The married case comes first and leaves mail for player 2, which must not be there when the
    // unmarried case expects none.
    DeleteIfExists(Lord("MAIL2.DAT"));
    ResidentRecord home = Resident(1);
    home.has_security = c.security;
    WriteResident(1, home);
    MemEnv env(" ");
    auto game = LoadedGame(env);
    EXPECT_THROW(GoToSleep(*game), ProgramEnd);
    EXPECT_EQ(env.PlainOutput(), c.shown);
    EXPECT_EQ(Resident(1).at_home, 1);  // stored before the exit's write-back
    // There is no space before "is" here, whereas declining to wake writes one. The whole file is
    // compared, so the two first lines must stay different.
    EXPECT_EQ(ReadText(Lord("OUT.1")), AwayFile("is at their home in Welkmore"));
    EXPECT_EQ(Mail(2), c.married ? "`0Welkmore Spousal House Update\r\n" + std::string(kMailRule) +
                                       "\r\nYour spouse, `0Bob `2is asleep in your house.\r\n\r\n"
                                 : "");
  }
}

TEST_F(SleepAtHomeTest, OnlyPlayerZeroGivesUpTheNodeMarker) {
  struct Case {
    int16_t player;
    bool marker_before;
    bool marker_after;
  };
  // The second row shows that a missing marker is no error for player 0.
  const Case cases[] = {{0, true, false}, {0, false, false}, {1, true, true}};
  for (const Case& c : cases) {
    for (bool sleeping : {true, false}) {  // going to sleep, or declining to wake
      SCOPED_TRACE(::testing::Message() << "player " << c.player << (sleeping ? " sleeps" : " stays asleep"));
      MoveIn();
      DeleteIfExists(Lord("NODEON.1"));
      if (c.marker_before) WriteTextLines(Lord("NODEON.1"), {"1"});
      MemEnv env(sleeping ? " " : "N ");
      auto game = Sleeper(env, c.player, !sleeping);
      EXPECT_THROW(sleeping ? GoToSleep(*game) : WakeUp(*game), ProgramEnd);
      EXPECT_EQ(FileExists(Lord("NODEON.1")), c.marker_after);
      EXPECT_TRUE(FileExists(Lord("OUT." + std::to_string(c.player))));
    }
  }
}

TEST_F(SleepAtHomeTest, DecliningToWakeSleepsOnWithoutMail) {
  for (const char* key : {"N", "n"}) {
    SCOPED_TRACE(key);
    MoveIn();
    DeleteIfExists(Lord("OUT.1"));
    MemEnv env(std::string(key) + " ");
    auto game = Sleeper(env, 1, true);
    EXPECT_THROW(WakeUp(*game), ProgramEnd);
    EXPECT_EQ(env.PlainOutput(),
              std::string("Are you sure you wanna wake up? [Y]: ") + kStayAsleep + std::string(kPause));
    EXPECT_EQ(ReadText(Lord("OUT.1")), AwayFile(" is at their home in Welkmore"));
    EXPECT_EQ(game->resident.at_home, 1);
    EXPECT_FALSE(FileExists(Lord("MAIL2.DAT")));
  }
}

TEST_F(SleepAtHomeTest, WakingClearsTheAwayFileAndKeepsTheCallerAtHome) {
  struct Case {
    const char* keys;
    uint8_t horse;
    bool away_file;
    std::string shown;
  };
  const std::string ask = "Are you sure you wanna wake up? [Y]: ";
  // Enter and an unrelated key such as x wake the caller just as y does, and all three are echoed
  // as Y. The second key answers the pause.
  const Case cases[] = {
      {"y ", 0, true, ask + "Y\r\n" + kWake + kSong + std::string(kPause)},
      {"\r ", 1, true, ask + "Y\r\n" + kWake + kHorse + kSong + std::string(kPause)},
      {"x ", 0, false, ask + "Y\r\n" + kWake + kSong + std::string(kPause)},  // the away file is already gone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MoveIn();
    DeleteIfExists(Lord("OUT.1"));
    if (c.away_file) WriteTextLines(Lord("OUT.1"), {"is at their home in Welkmore", "x"});
    MemEnv env(c.keys);
    auto game = Sleeper(env, 1, true, c.horse);
    WakeUp(*game);
    EXPECT_EQ(env.PlainOutput(), c.shown);
    // A fresh MemEnv supplies the starting clock, so this pins the total wait at 500 ms whatever
    // the clock starts from.
    EXPECT_EQ(env.millis, MemEnv().millis + 500);
    EXPECT_FALSE(FileExists(Lord("OUT.1")));
    // Still at home: the town's entry leads into the house menu.
    EXPECT_EQ(game->resident.at_home, 1);
  }
}

TEST_F(SleepAtHomeTest, AWholeNightFromTheHouseMenuBackIntoIt) {
  MoveIn();
  // Evening: from Main Street home, and to bed.
  MemEnv evening(" YG ");
  EXPECT_EQ(Run(evening), 0);
  EXPECT_EQ(Resident(1).at_home, 1);
  EXPECT_EQ(ReadText(Lord("OUT.1")), AwayFile("is at their home in Welkmore"));
  EXPECT_TRUE(evening.keys.empty());

  // Morning: the wake-up question, then straight into the house.
  MemEnv morning(" y R R");
  EXPECT_EQ(Run(morning), 0);
  const std::string plain = morning.PlainOutput();
  const size_t woken = plain.find("You wake up from your pleasant slumber to a brand new day!");
  // Searching on from the wake-up text proves the order. If that text is missing, the search
  // starts at npos and fails too.
  const size_t home = plain.find("Your House -- Oak Hall", woken);
  EXPECT_NE(woken, std::string::npos) << plain;
  EXPECT_NE(home, std::string::npos) << plain;
  EXPECT_NE(plain.find("You feel the desire to go out and meet your neighbors.", home), std::string::npos);
  EXPECT_TRUE(morning.keys.empty());
  EXPECT_FALSE(FileExists(Lord("OUT.1")));
  // Leaving through the menu clears the flag on disk, so the next call would not ask the wake-up
  // question.
  EXPECT_EQ(Resident(1).at_home, 0);
}

TEST_F(SleepAtHomeTest, ACallerOutOfTheHouseIsNotAsked) {
  MoveIn();
  MemEnv env;
  // A horse stands in the garage, so its line would show if waking went ahead without checking the
  // flag.
  auto game = Sleeper(env, 1, false, 1);
  WakeUp(*game);
  EXPECT_EQ(env.output, "");
  EXPECT_EQ(env.keys_read, 0);
}

}  // namespace
}  // namespace welk
