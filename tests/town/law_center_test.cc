// The Law Center: joining and training follow the thresholds and never wrap
// a skill, the poster lists criminals in number order, and a trial takes
// what the accused has on disk, pays it once, clears the evidence it used
// and mails the accused.
#include "town/law_center.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/exit_write_back.h"
#include "tests/fixtures/crime_fixture.h"
#include "tests/fixtures/drawn_env.h"

namespace welk {
namespace {

// These are fragments of longer speeches, colour codes included, each chosen to tell one outcome
// from another. Counting the menu prompt tells how often the menu was drawn.
constexpr char kNoReports[] =
    "`%\"`0Well sonny, I don't show any reports coming in of any activity, but we'll";
constexpr char kTooTired[] = "that you are just too tired!  You'll have to come back later when you";
constexpr char kTrained[] = "today.";
constexpr char kMenuPrompt[] = "`2What is your command, Bob`2? [`5Q`2]:`% ";

class LawCenterTest : public CrimeTest {
 protected:
  // The Poster's text, from its title to its pause.
  static std::string PosterShown(const MemEnv& env) {
    const std::string plain = env.PlainOutput();
    const size_t from = plain.find("                          ***** The Most Wanted Poster");
    const size_t to = plain.find("<MORE>", from);
    return from == std::string::npos ? "" : plain.substr(from, to - from);
  }
};

// The limits are strict: 50 charm, 100 strength and 75 defence each fail alone while the other two
// pass, and 51, 101 and 76 together succeed.
TEST_F(LawCenterTest, JoiningNeedsMoreThanFiftyCharmHundredStrengthAndSeventyFiveDefence) {
  struct Case {
    int16_t charm, strength, defense;
    bool accepted;
  };
  const Case cases[] = {{50, 101, 76, false}, {51, 100, 76, false}, {51, 101, 75, false},
                        {51, 101, 76, true}, {200, 300, 400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.charm, c.strength, c.defense}));
    // Applying twice tells the outcomes apart: an accepted caller is called a member already the
    // second time, while a refused one hears the same refusal twice.
    MemEnv env("A A Q");
    auto game = GameWithTables(env);
    game->host.charm = c.charm;
    game->host.strength = c.strength;
    game->host.defense = c.defense;
    LawCenter(*game);
    EXPECT_EQ(game->resident.on_crime_team, c.accepted ? 1 : 0);
    EXPECT_EQ(TimesShown(env, "EXCELLENT!  You may begin work immediately."), c.accepted ? 1 : 0);
    EXPECT_EQ(TimesShown(env, "I'm sorry, but you don't meet the qualifications."), c.accepted ? 0 : 2);
    EXPECT_EQ(TimesShown(env, "`%\"`0Silly!  You already are a member"), c.accepted ? 1 : 0);
  }
}

TEST_F(LawCenterTest, LeavingTheForce) {
  // The second L comes from someone who has just left, so it must draw the scolding and not a
  // second farewell.
  MemEnv env("L L Q");
  auto game = GameWithTables(env);
  game->resident.on_crime_team = 1;
  LawCenter(*game);
  EXPECT_EQ(game->resident.on_crime_team, 0);
  EXPECT_TRUE(Shows(env, "`2The old man looks sad as you announce that you have had enough fighting crime"));
  EXPECT_TRUE(Shows(env, "`%\"`0You fool!  You aren't a member of the elite crew of crime fighters for our"));
}

TEST_F(LawCenterTest, TrainingSpendsEveryFightForOnePointOfTheClassesSkill) {
  struct Case {
    uint8_t player_class;
    // A pointer to member lets one loop set and check whichever skill belongs to the class.
    uint8_t HostPlayer::*skill;  // nullptr: no skill of this class
    uint8_t before, after;
  };
  // 255 is the most a uint8_t holds, and one more point would wrap it to 0, so a full skill stays
  // put. The caller is still told he trained and the fight is still spent. Classes 0 and 4 have no
  // skill to raise and train the same way.
  const Case cases[] = {{1, &HostPlayer::death_knight_skill, 4, 5},
                        {2, &HostPlayer::mystical_skill, 0, 1},
                        {3, &HostPlayer::thieving_skill, 255, 255},
                        {0, nullptr, 0, 0},
                        {4, nullptr, 0, 0}};
  for (const Case& c : cases) {
    // Widened to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(int{c.player_class});
    MemEnv env("TY TY Q");  // train with one fight left, then ask again
    auto game = GameWithTables(env);
    game->resident.on_crime_team = 1;
    game->host.player_class = c.player_class;
    game->host.forest_fights = 1;
    if (c.skill != nullptr) game->host.*c.skill = c.before;
    // Copied after the setup above, so the skills of the other classes can be compared with their
    // values before training.
    const HostPlayer before = game->host;
    LawCenter(*game);
    EXPECT_EQ(TimesShown(env, kTrained), 1);
    EXPECT_EQ(TimesShown(env, kTooTired), 1);
    EXPECT_EQ(game->host.forest_fights, 0);
    // With a null skill no pointer matches, so all three must then be unchanged.
    for (auto skill : {&HostPlayer::death_knight_skill, &HostPlayer::mystical_skill,
                       &HostPlayer::thieving_skill}) {
      EXPECT_EQ(game->host.*skill, skill == c.skill ? c.after : before.*skill);
    }
  }
}

TEST_F(LawCenterTest, TrainingIsForMembersAndCanBeDeclined) {
  MemEnv env("T TN Q");
  auto game = GameWithTables(env);
  game->host.forest_fights = 5;
  LawCenter(*game);  // not a member yet
  EXPECT_TRUE(Shows(env, "allowed to train with us.  Please go away.`%\""));
  game->resident.on_crime_team = 1;
  // Assigning replaces the queue, so keys the first visit may have left unread cannot reach the
  // second.
  env.keys = "TN Q";
  LawCenter(*game);
  EXPECT_TRUE(Shows(env, "`%\"`0That's your choice, sonny.`%\" `2The old man begins working on other things."));
  // Neither being turned away nor saying no may cost a fight.
  EXPECT_EQ(game->host.forest_fights, 5);
}

TEST_F(LawCenterTest, ThePosterListsCriminalsInNumberOrder) {
  const std::string head =
      "                          ***** The Most Wanted Poster *****\r\n" + Repeated("-=", 37) + "-\r\n";
  struct Case {
    std::vector<int16_t> crimes;  // residents 0..4
    std::string list;
  };
  // Zero and negative counts get no line. The order is by record number and not by number of
  // crimes.
  const Case cases[] = {
      {{0, 0, 0, 0, 0}, ""},
      {{7, 0, 2, -3, 0}, "  Alice has committed 7 crimes.\r\n  Carol has committed 2 crimes.\r\n"},
      // Resident 4 has no LORD player (LORD was reset): no nameless line.
      {{0, 1, 0, 0, 5}, "  Bob has committed 1 crimes.\r\n"},
  };
  for (const Case& c : cases) {
    // All five records are written for each case, so no count carries over from the one before,
    // and before the game loads its tables.
    for (int n = 0; n < 5; ++n) ChangeResident(n, [&](ResidentRecord& r) { r.crimes = c.crimes[n]; });
    MemEnv env("E Q");
    auto game = GameWithTables(env);
    LawCenter(*game);
    EXPECT_EQ(PosterShown(env), head + c.list);
  }
}

TEST_F(LawCenterTest, WithoutCrimeTrackingAReportIsRefusedAndTheRestStillWorks) {
  SetTrackCrimes(0);
  // Carol's record holds real evidence against her for robbing Bob, so the refusal can only come
  // from the switch. Her gold is checked at the end to show that no trial took place.
  ChangeResident(2, [](ResidentRecord& r) { r.last_robbed = 1; });
  MemEnv env("E R ");
  auto game = GameWithTables(env);
  LawCenter(*game);  // returns to the street after the refusal
  EXPECT_TRUE(env.keys.empty());
  EXPECT_TRUE(Shows(env, "will be worried over.  Don't ask me why, but we follow grand law.`%\""));
  EXPECT_FALSE(Shows(env, "So who comitted the crime?"));
  EXPECT_FALSE(PosterShown(env).empty());
  EXPECT_EQ(Host(2).gold, 1000);
}

TEST_F(LawCenterTest, AReportWithoutEvidenceAgainstTheCallerEndsTheVisit) {
  struct Case {
    const char* name;
    int16_t last_robbed, last_stolen;
  };
  // Evidence counts only when it equals the caller's number, here 1. Player 0 is a real player, so
  // -1 stands for nobody. Numbers that fit no player must simply fail to match.
  const Case cases[] = {
      {"none", -1, -1},
      {"crimes against someone else", 3, 0},
      {"numbers out of range from the editor", 150, -2},
      {"the far ends", 32767, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangeResident(2, [&](ResidentRecord& r) {
      r.last_robbed = c.last_robbed;
      r.last_stolen = c.last_stolen;
    });
    ChangeHost(2, [](HostPlayer& p) { p.kids = 2; });
    // R opens the report, "car" and Enter search for Carol, Y accepts her and the space passes the
    // pause. No Q is needed, because the visit ends there.
    MemEnv env("Rcar\rY ");
    auto game = GameWithTables(env);
    LawCenter(*game);
    EXPECT_TRUE(env.keys.empty());
    EXPECT_TRUE(Shows(env, kNoReports));
    EXPECT_EQ(Host(2).gold, 1000);
    EXPECT_EQ(Host(2).kids, 2);
    EXPECT_EQ(Host(1).gold, 1000);
    EXPECT_FALSE(testing::Present(Lord("MAIL2.DAT")));
  }

  // A single menu prompt shows that the failed search left the building and did not return to the
  // menu.
  MemEnv env("Rzed\r");  // no such player: back to the street without a word
  auto game = GameWithTables(env);
  LawCenter(*game);
  EXPECT_FALSE(Shows(env, kNoReports));
  EXPECT_EQ(TimesShown(env, kMenuPrompt), 1);
}

TEST_F(LawCenterTest, EachTrialTakesWhatTheAccusedHasOnDiskOnceAndClearsItsEvidence) {
  struct Case {
    const char* name;
    bool robbed, kidnapped;
    int16_t carol_kids;
    const char* shown;
    // For gold alone the sum is 1000 + 700 + 1500 = 3200. When both crimes are tried there is no
    // bonus, giving 1700. If the child is gone, the case falls back to gold alone and the bonus
    // returns, while the kidnapping evidence stays.
    int32_t bob_gold;  // from 1000; Bob is level 3 (a bonus of 1500); Carol holds 700 on disk
    int16_t bob_kids;
    int32_t carol_gold;
    int16_t carol_kids_after;
    int16_t last_robbed, last_stolen;  // Carol's, after
    Message mail;
    // Counting lines checks the letter without relying on MailText, which builds the expected
    // text. Zero also marks the case as not tried.
    int mail_lines;  // 0: no mail
  };
  const Case cases[] = {
      {"gold", true, false, 2, "process you are awarded whatever gold they have on hand plus 1500 for your",
       3200, 0, 0, 2, -1, -1, Message::kTrialGold, 4},
      {"child", false, true, 2, "process you are awarded your child back plus a compensation of free donuts",
       1000, 1, 700, 1, -1, -1, Message::kTrialChild, 3},
      {"both: no bonus", true, true, 2, "rules that you indeed are entitled to your kid back, PLUS all the gold the",
       1700, 1, 0, 1, -1, -1, Message::kTrialBoth, 4},
      {"child gone: no trial", false, true, 0, "to give back to you.  `%\"`0Sorry, sonny.  Come back when there is.",
       1000, 0, 700, 0, -1, 1, Message::kTrialChild, 0},
      {"both, child gone: the gold alone", true, true, 0, "your gold comes to trial.", 3200, 0, 0, 0, -1, 1,
       Message::kTrialGold, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Bob is reset for each case, as the one before has written its winnings and spent fights to
    // disk.
    ChangeHost(1, [](HostPlayer& p) {
      p.gold = 1000;
      p.kids = 0;
      p.forest_fights = 10;
      p.player_fights = 3;
    });
    ChangeHost(2, [&](HostPlayer& p) {
      p.gold = 900;
      p.kids = c.carol_kids;
    });
    ChangeResident(2, [&](ResidentRecord& r) {
      r.last_robbed = c.robbed ? 1 : -1;
      r.last_stolen = c.kidnapped ? 1 : -1;
    });
    RemoveMail();
    // A trial pauses three times, then the same report finds no evidence; a
    // report that finds no child pauses twice and keeps that evidence.
    const bool tried = c.mail_lines != 0;
    // True when the trial used up all the evidence. A second report can then be typed, and it must
    // find nothing and pay nothing more.
    const bool avenged = tried && c.last_stolen == -1;
    MemEnv env(avenged ? "Rcar\rY   Rcar\rY " : tried ? "Rcar\rY   Q" : "Rcar\rY  Q");
    auto game = GameWithTables(env);
    // The game loaded 900 for Carol and the disk now says 700. Paying from the loaded table would
    // leave Bob with 3400 in the gold case.
    ChangeHost(2, [](HostPlayer& p) { p.gold = 700; });  // Carol spent some since Bob's start-up
    LawCenter(*game);
    EXPECT_TRUE(Shows(env, c.shown));
    EXPECT_TRUE(env.keys.empty());
    EXPECT_EQ(TimesShown(env, kNoReports), avenged ? 1 : 0);

    // Bob's results are read from disk, so his record must be written back first. This also shows
    // that the write-back does not undo what the trial did to Carol.
    ExitWriteBack(*game, RunEnd{});
    EXPECT_EQ(Host(1).gold, c.bob_gold);
    EXPECT_EQ(Host(1).kids, c.bob_kids);
    // A trial costs the caller all his remaining forest and player fights; a report that leads to
    // none costs nothing.
    EXPECT_EQ(Host(1).forest_fights, tried ? 0 : 10);
    EXPECT_EQ(Host(1).player_fights, tried ? 0 : 3);
    EXPECT_EQ(Host(2).gold, c.carol_gold);
    EXPECT_EQ(Host(2).kids, c.carol_kids_after);
    EXPECT_EQ(Resident(2).last_robbed, c.last_robbed);
    EXPECT_EQ(Resident(2).last_stolen, c.last_stolen);
    const std::string mail = ReadText(Lord("MAIL2.DAT"));
    EXPECT_EQ(mail, tried ? MailText(c.mail, "Bob") : "");
    EXPECT_EQ(static_cast<int>(std::count(mail.begin(), mail.end(), '\n')), c.mail_lines);
  }
}

TEST_F(LawCenterTest, AnAccusedLordNoLongerHasIsNotTried) {
  // Carol robbed and kidnapped from Bob; LORD was reset after Bob's start-up.
  ChangeResident(2, [](ResidentRecord& r) {
    r.last_robbed = 1;
    r.last_stolen = 1;
  });
  ChangeHost(2, [](HostPlayer& p) { p.kids = 1; });
  MemEnv env("Rcar\rY ");
  auto game = GameWithTables(env);
  // Done after loading, so memory still knows Carol and the name search finds her, while the file
  // now ends at player 1.
  WritePlayers({TestPlayer("Alice"), Host(1)});
  LawCenter(*game);
  EXPECT_TRUE(env.keys.empty());
  EXPECT_TRUE(Shows(env, kNoReports));
  ExitWriteBack(*game, RunEnd{});
  EXPECT_EQ(Host(1).gold, 1000);
  EXPECT_EQ(Host(1).kids, 0);
  // The evidence is not used up when no trial is held.
  EXPECT_EQ(Resident(2).last_robbed, 1);
  EXPECT_FALSE(testing::Present(Lord("MAIL2.DAT")));
}

TEST_F(LawCenterTest, WinningsStopAtTheLargestPurseAndTheRestStaysWithTheAccused) {
  // There is room for 647 more gold and the bonus alone is 1500. It is counted before Carol's
  // gold, so the purse is full before any of her 5000 is needed.
  ChangeHost(1, [](HostPlayer& p) { p.gold = 2147483000; });
  ChangeHost(2, [](HostPlayer& p) { p.gold = 5000; });
  ChangeResident(2, [](ResidentRecord& r) { r.last_robbed = 1; });
  MemEnv env("Rcar\rY   Q");
  auto game = GameWithTables(env);
  LawCenter(*game);
  ExitWriteBack(*game, RunEnd{});
  EXPECT_EQ(Host(1).gold, 2147483647);
  EXPECT_EQ(Host(2).gold, 5000);  // the bonus filled the purse: nothing of Carol's is lost
}

}  // namespace
}  // namespace welk
