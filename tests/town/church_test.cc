// The church: the divorce changes both marriages once and mails the former
// spouse, the priest's refusals cost nothing, the pew's and confessional's
// rewards follow the level, and the hidden tale needs cheats and the word.
#include "town/church.h"

#include <gtest/gtest.h>

#include "store/mail.h"
#include "store/record_io.h"
#include "game/exit_write_back.h"
#include "tests/fixtures/drawn_env.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

// Counted with TimesShown to tell how often the church menu was drawn, which separates a return to
// the church from a way straight back to the street.
constexpr char kChurchTitle[] = "Church of the Warrior";
constexpr char kNotEnough[] = "`%\"`$You do not have enough gold! Go away!";
constexpr char kNotMarried[] =
    "`%\"`$I'm sorry, but you're obviously not married.  Why did you want to\r\n"
    "get divorced?  Being the nice guy I am you may have all of your gold back.";
constexpr char kSeenPriest[] = "`2You have already talked with the priest today.  Try again tomorrow.";
constexpr char kThanking[] = "`2Thanking the priest you head back to the main Church";

class ChurchTest : public TownTest {
 protected:
  // Bob (1) married to Carol (2) in LORD's records, with `gold` on hand.
  void MarryBobAndCarol(int32_t gold, int16_t carol_charm) const {
    // Places in player.dat are the player numbers: Alice is 0, Bob 1 and Carol 2. Each married_to
    // therefore names the other record, and reordering the list would break the pair.
    HostPlayer bob = TestPlayer("Bob"), carol = TestPlayer("Carol");
    bob.married_to = 2;
    bob.gold = gold;
    carol.married_to = 1;
    carol.charm = carol_charm;
    WritePlayers({TestPlayer("Alice"), bob, carol});
  }
};

// The fee is 1,000,000 gold, and the cases sit on both sides of it. Gold is checked before the
// marriage: the first caller lacks both and hears only about the gold.
TEST_F(ChurchTest, ThePriestRefusesAnUnmarriedCallerOrOneWithoutTheFee) {
  struct Case {
    const char* name;
    int32_t gold;
    bool married_to_lord;
    const char* answer;
    uint8_t seen_priest;
  };
  const Case cases[] = {
      {"unmarried, one short of the fee", 999999, false, kNotEnough, 0},
      {"unmarried with the fee", 1000000, false, kNotMarried, 1},
      {"unmarried with more", 3000000, false, kNotMarried, 1},
      {"married only to LORD's own character", 2000000, true, kNotMarried, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostPlayer bob = TestPlayer("Bob");
    bob.gold = c.gold;
    // Writing the players anew for each case puts Bob's gold on disk before LoadedGame reads it.
    WritePlayers({TestPlayer("Alice"), bob, TestPlayer("Carol")});
    // Divorce, yes, pause; then the priest again, pause; leave, pause.
    MemEnv env("PDY PxR ");
    auto game = LoadedGame(env);
    // Set after loading, on the game in memory only. In the last case is_married is true while
    // Bob's record in player.dat names no player as spouse, so that flag alone must not be enough
    // for a divorce.
    game->is_married = game->married_to_host_character = c.married_to_lord;
    ChurchOfTheWarrior(*game);
    EXPECT_TRUE(Shows(env, c.answer));
    // Memory and disk are compared separately, since a fee taken in just one of them would
    // otherwise go unseen until the exit.
    EXPECT_EQ(game->host.gold, c.gold);
    EXPECT_EQ(Host(1).gold, c.gold);
    EXPECT_EQ(game->resident.seen_priest, c.seen_priest);
    // Only a divorce that was tried spends the day's visit to the priest.
    EXPECT_EQ(Shows(env, kSeenPriest), c.seen_priest == 1);
    EXPECT_FALSE(testing::Present(Lord("MAIL2.DAT")));
  }
}

// Runs in two stages: the divorce itself must reach player.dat before the church returns, and the
// later exit write-back must then leave those results as they are.
TEST_F(ChurchTest, TheDivorceEndsBothMarriagesOnceAndMailsTheFormerSpouse) {
  MarryBobAndCarol(1500000, 40);
  MemEnv env("PDY R ");
  auto game = LoadedGame(env);
  // MarryBobAndCarol writes only the two host records, so the game's own marriage flag is raised
  // here by hand.
  game->is_married = true;
  ChurchOfTheWarrior(*game);
  EXPECT_TRUE(Shows(env, kThanking));

  // Both records are on disk at once, the fee paid.
  EXPECT_EQ(Host(1).gold, 500000);
  // -1 stands for "not married"; 0 would not do, because it is Alice's player number.
  EXPECT_EQ(Host(1).married_to, -1);
  EXPECT_EQ(Host(2).married_to, -1);
  // The former spouse's charm falls from 40 to 1, whereas the caller's record keeps its value.
  EXPECT_EQ(Host(2).charm, 1);
  EXPECT_EQ(Host(1).charm, 0);  // the caller's own charm stays
  EXPECT_EQ(game->resident.seen_priest, 1);
  // The whole mail file is compared, not searched, so a second letter or a stray line fails the
  // test as well.
  std::string mail;
  for (const std::string& line : MessageLines(Message::kDivorce, "Bob")) mail += line + "\r\n";
  EXPECT_EQ(ReadText(Lord("MAIL2.DAT")), mail);

  // The exit stores the day's flag and pays nothing twice.
  ExitWriteBack(*game, RunEnd{});
  // From 1,500,000 one fee leaves 500,000. A write-back that applied the fee again would change
  // this figure.
  EXPECT_EQ(Host(1).gold, 500000);
  EXPECT_EQ(Host(1).married_to, -1);
  // Before the exit the flag was checked only in memory; here it has to be in the resident's
  // stored record.
  EXPECT_EQ(Resident(1).seen_priest, 1);
}

// The game is loaded while the marriage still stands and the records change afterwards, so memory
// says married and the disk says divorced. The disk must win.
TEST_F(ChurchTest, ASpouseWhoDivorcedOnAnotherNodeMeanwhileLeavesNothingToPayFor) {
  MarryBobAndCarol(1500000, 40);
  MemEnv env("PDY R ");
  auto game = LoadedGame(env);
  game->is_married = true;
  // Carol divorced Bob at her own node after Bob's start-up.
  HostPlayer bob = Host(1), carol = Host(2);
  // These are local copies; the other node's divorce takes effect only with the two WriteRecord
  // calls below, which must come after LoadedGame to make the game's copy stale.
  bob.married_to = carol.married_to = -1;
  carol.charm = 1;
  WriteRecord(Lord("player.dat"), 1, bob);
  WriteRecord(Lord("player.dat"), 2, carol);
  ChurchOfTheWarrior(*game);
  EXPECT_TRUE(Shows(env, kNotMarried));
  EXPECT_EQ(Host(1).gold, 1500000);
  // The stale 2 in memory has been replaced by the value on disk, so a later write-back cannot
  // bring the marriage back.
  EXPECT_EQ(game->host.married_to, -1);
  EXPECT_FALSE(testing::Present(Lord("MAIL2.DAT")));
}

// With three players the valid numbers are 0 to 2. Numbers 9 and 200 lie past the end, while 3 has
// a record but no player in it; each must be treated as no spouse at all.
TEST_F(ChurchTest, ASpouseLordHasNoPlayerForIsNoSpouseToDivorce) {
  struct Case {
    const char* name;
    int16_t married_to;
    bool empty_slot;  // player.dat holds an empty record 3
  };
  // After a reset of LORD, or an edited record.
  const Case cases[] = {{"past player.dat's end", 9, false},
                        {"an empty slot", 3, true},
                        {"no player number at all", 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostPlayer bob = TestPlayer("Bob");
    bob.married_to = c.married_to;
    bob.gold = 1500000;
    std::vector<HostPlayer> players = {TestPlayer("Alice"), bob, TestPlayer("Carol")};
    // The default record lands at index 3, the number Bob is married to in that case.
    if (c.empty_slot) players.push_back(HostPlayer{});
    WritePlayers(players);
    // Taken before the visit so that the comparison covers every record, not only Bob's.
    const std::string before = ReadText(Lord("player.dat"));
    MemEnv env("PDY R ");
    auto game = LoadedGame(env);
    game->is_married = true;
    ChurchOfTheWarrior(*game);
    EXPECT_TRUE(Shows(env, kNotMarried));
    EXPECT_EQ(ReadText(Lord("player.dat")), before);
    EXPECT_EQ(game->host.gold, 1500000);
    EXPECT_FALSE(testing::Present(Lord("MAIL" + std::to_string(c.married_to) + ".DAT")));
  }
}

// Defense and charm rise by the level itself, 7 at level 7. Forest fights rise more slowly: 1 at
// level 1, 2 at level 3 and 10 at level 25.
TEST_F(ChurchTest, ThePewsRewardsFollowTheLevel) {
  struct Case {
    int16_t level;
    int k;  // the reward drawn, 1..3
    // The `0 before the number is a colour code, so `010`2 shows as 10.
    const char* line;
    // A pointer to member lets one loop read and compare whichever stat the case rewards.
    int16_t HostPlayer::*stat;
    int16_t gain;
  };
  const Case cases[] = {
      {1, 3, "`2(your fights left are raised by `01`2.)", &HostPlayer::forest_fights, 1},
      {3, 3, "`2(your fights left are raised by `02`2.)", &HostPlayer::forest_fights, 2},
      {25, 3, "`2(your fights left are raised by `010`2.)", &HostPlayer::forest_fights, 10},
      {7, 1, "`2(your defense is raised by `07`2.)", &HostPlayer::defense, 7},
      {7, 2, "`2(your charm is raised by `07`2.)", &HostPlayer::charm, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The first draw, 0, lets the prayer succeed; the second picks the reward and counts from
    // zero, so reward 3 needs a draw of 2.
    DrawnEnv env("S R ", {0, c.k - 1});
    auto game = LoadedGame(env);
    game->resident.host_level = c.level;
    const int16_t before = game->host.*c.stat;
    ChurchOfTheWarrior(*game);
    EXPECT_TRUE(Shows(env, "`2You have a seat at one of the pews and pray and pray with all your\r\n"
                           "heart.  The Gods reward you with.......\r\n"));
    EXPECT_TRUE(Shows(env, c.line));
    EXPECT_EQ(game->host.*c.stat, before + c.gain);
    EXPECT_EQ(game->resident.prayed, 1);
  }
}

// Draws count from zero, so 49 is the fifty of the test's name. One draw serves the first prayer
// and one the first confession; the repeated S and C are turned away by the day's flags.
TEST_F(ChurchTest, ADrawOfFiftyGivesNothingAndEachSeatIsOnceADay) {
  DrawnEnv env("S S C C R ", {49, 49});
  auto game = LoadedGame(env);
  game->resident.host_level = 5;
  const HostPlayer before = game->host;
  ChurchOfTheWarrior(*game);
  EXPECT_TRUE(Shows(env, "`2nothing!\r\n`2You are still as miserably useless as you were before."));
  EXPECT_TRUE(Shows(env, "`2You have already tried to pray today, come back tomorrow."));
  EXPECT_TRUE(Shows(env, "`2unaffected.\r\n`2You are still as miserably sinful as you were before."));
  EXPECT_TRUE(Shows(env, "`2You have already made a confession today, come back tomorrow."));
  // Comparing the encoded records covers every stored host field at once, so no reward can slip in
  // unnoticed.
  EXPECT_EQ(Encode(game->host), Encode(before));
  EXPECT_EQ(game->resident.prayed, 1);
  EXPECT_EQ(game->resident.confessed, 1);
}

TEST_F(ChurchTest, TheConfessionalsRewards) {
  struct Case {
    int k;
    const char* line;
  };
  const Case cases[] = {
      {1, "`2Strangely refreshed.\r\n`2(your hitpoints are restored.)"},
      {2, "`2quite stronger!\r\n`2(your strength is raised by `04`2.)"},
      {3, "`2a lot wiser!\r\n`2(your experience is raised by `040`2.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    DrawnEnv env("C R ", {0, c.k - 1});
    auto game = LoadedGame(env);
    game->resident.host_level = 4;
    // Starting at 3 makes the restored 50 visible, and shows that the other two rewards leave the
    // hit points alone.
    game->host.hit_points = 3;
    ChurchOfTheWarrior(*game);
    EXPECT_TRUE(Shows(env, c.line));
    EXPECT_EQ(game->host.hit_points, c.k == 1 ? 50 : 3);
    EXPECT_EQ(game->host.strength, c.k == 2 ? 4 : 0);
    EXPECT_EQ(game->host.experience, c.k == 3 ? 40 : 0);
  }
}

// The word is typed letter by letter at the priest's prompt. A wrong letter, or any first letter
// with cheats off, shows the church menu again, which is why those cases count two menus.
TEST_F(ChurchTest, TheHiddenTaleNeedsCheatsAndTheWholeWord) {
  constexpr char kTale[] = "I prefer the god of knowledge.  Let me tell you about him.";
  struct Case {
    const char* name;
    uint8_t cheats_on;
    std::string keys;  // the priest's prompt on
    bool told;
    // Hearing the tale at level 3 brings 150; declining it brings nothing.
    int32_t experience;  // Bob is level 3
    int church_menus;    // how often the church menu was shown
  };
  const Case cases[] = {
      {"cheats off: the first letter goes back to the church", 0, "oR ", false, 0, 2},
      {"a wrong last letter", 1, "OWxR ", false, 0, 2},
      {"the word in mixed case, heard", 1, "oWl\r ", true, 150, 1},
      {"the word, not heard", 1, "OWLn ", true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Changed on disk before LoadedGame, so the game starts with the case's setting.
    ConfigRecord config = Config();
    config.cheats_on = c.cheats_on;
    WriteConfig(config);
    MemEnv env("P" + c.keys);
    auto game = LoadedGame(env);
    ChurchOfTheWarrior(*game);  // returns to Main Street with the script used up
    EXPECT_TRUE(env.keys.empty());
    EXPECT_EQ(Shows(env, kTale), c.told);
    EXPECT_EQ(game->host.experience, c.experience);
    EXPECT_EQ(TimesShown(env, kChurchTitle), c.church_menus);
    // Only the tale that was offered and declined spends the day's visit; hearing it leaves the
    // flag at 0.
    EXPECT_EQ(game->resident.seen_priest, c.keys == "OWLn " ? 1 : 0);
  }
}

// Enter skips the church menu and the farewell text, and since nothing was asked of the priest the
// day's visit stays open.
TEST_F(ChurchTest, EnterAtThePriestLeavesTheChurchAltogether) {
  MemEnv env("P\r");
  auto game = LoadedGame(env);
  ChurchOfTheWarrior(*game);
  EXPECT_EQ(TimesShown(env, kChurchTitle), 1);
  EXPECT_FALSE(Shows(env, "You decide you've had enough spiritual influence"));
  EXPECT_EQ(game->resident.seen_priest, 0);
}

}  // namespace
}  // namespace welk
