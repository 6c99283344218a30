// The dark area: each crime changes the victim on disk once, takes its price
// in the same move, leaves its evidence, mails the victim, and a crime
// against oneself is counted once through the exit write-back.
#include "town/dark_area.h"

#include <vector>

#include <gtest/gtest.h>

#include "game/exit_write_back.h"
#include "tests/fixtures/crime_fixture.h"
#include "tests/fixtures/drawn_env.h"

namespace welk {
namespace {

// Counted to see whether the menu came back after a refusal.
constexpr char kAreaTitle[] = " `$The Dark Area";
constexpr char kNoCash[] = "`%\"`8Hey!  You ain't got that much cash!  Get outta here!`%\"";
constexpr char kNobody[] = "be.  No one has any kids!  I'll refund half the money however, because of";
constexpr char kKidTaken[] = "`%\"`8Here ya go!  This job is too easy!  Be seeing ya!`%\"";
constexpr char kNoChildLeft[] = "Somebody beat me to it, there ain't a kid left in that";
constexpr char kFoundNothing[] =
    "`2The kid comes racing back.  `%\"`0Sorry... I couldn't find anything.`%\"";
constexpr char kDeposited[] =
    "`%\"`@My agents have deposited the money in your bank accounts.  You can";
constexpr char kSnubDone[] =
    "`2The man nods as the deed is done.  You thank him and head out the door.";

using DarkAreaTest = CrimeTest;

// A kidnapping costs 4,000,000. The refusal takes no gold, yet the visit counts for the day, so
// the second call of DarkArea is turned away.
TEST_F(DarkAreaTest, OneGoldShortOfAKidnappingBringsTheMenuBackAndTheDayIsSpent) {
  ChangeHost(1, [](HostPlayer& p) { p.gold = 3999999; });
  // Gives the man someone to take, so that the missing gold is the only ground for refusal.
  ChangeHost(2, [](HostPlayer& p) { p.kids = 3; });
  MemEnv env("GY L  ");
  auto game = GameWithTables(env);
  DarkArea(*game);
  EXPECT_TRUE(Shows(env, kNoCash));
  // Once on entering and once after the refusal; counted before the second visit.
  EXPECT_EQ(TimesShown(env, kAreaTitle), 2);
  DarkArea(*game);
  EXPECT_TRUE(Shows(env, "`2You have already gone to the dark area today, come back tomorrow."));
  EXPECT_TRUE(env.keys.empty());
  ExitWriteBack(*game, RunEnd{});
  EXPECT_EQ(Host(1).gold, 3999999);
  EXPECT_EQ(Host(2).kids, 3);
  EXPECT_EQ(Resident(1).visited_dark_area, 1);
  // -1 means there is no victim on record, so a job refused for lack of gold leaves no evidence.
  EXPECT_EQ(Resident(1).last_stolen, -1);
}

// The parent is picked from the tables loaded at start-up, but the child is taken from the record
// on disk. With kids {0, 0, 2, 5} player 2 is chosen, and if Carol's record has 0 by then, Dave's
// 5 are not tried instead.
TEST_F(DarkAreaTest, AKidnappingTakesOneChildFromTheLowestNumberOnDisk) {
  struct Case {
    const char* name;
    std::vector<int16_t> kids;       // players 0..3 at start-up
    int16_t carol_kids_now;          // Carol's kids on disk when the man goes
    // Switched off, it stops only the count of crimes; the evidence and the letter to the victim
    // remain.
    uint8_t track_crimes;
    const char* answer;
    std::vector<int16_t> kids_after;
    // The price of 4,000,000 leaves 1,000,000. With no kids anywhere half comes back, which makes
    // 3,000,000; with no child left at the chosen parent all of it does.
    int32_t gold_after;              // Bob starts with 5,000,000
    int victim;                      // mailed and named as evidence; -1 none
    int16_t crimes;
  };
  const Case cases[] = {
      {"nobody has kids: half back", {0, 0, 0, 0}, 0, 1, kNobody, {0, 0, 0, 0}, 3000000, -1, 0},
      {"the lowest number loses one", {0, 0, 2, 5}, 2, 1, kKidTaken, {0, 1, 1, 5}, 1000000, 2, 1},
      {"crimes not tracked", {0, 0, 2, 5}, 2, 0, kKidTaken, {0, 1, 1, 5}, 1000000, 2, 0},
      {"the caller's own child", {0, 1, 2, 0}, 2, 1, kKidTaken, {0, 1, 2, 0}, 1000000, 1, 1},
      {"no child left on disk: all paid back", {0, 0, 2, 5}, 0, 1, kNoChildLeft, {0, 0, 0, 5},
       5000000, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetTrackCrimes(c.track_crimes);
    for (int n = 0; n < 4; ++n) {
      ChangeHost(n, [&](HostPlayer& p) {
        p.kids = c.kids[n];
        if (n == 1) p.gold = 5000000;
      });
    }
    // Clears letters from the case before, since each mail file is compared as a whole.
    RemoveMail();
    MemEnv env("GY ");
    auto game = GameWithTables(env);
    // Has to follow GameWithTables: the tables keep the start-up count while the disk gets the new
    // one.
    ChangeHost(2, [&](HostPlayer& p) { p.kids = c.carol_kids_now; });  // another node meanwhile
    DarkArea(*game);
    EXPECT_TRUE(Shows(env, c.answer));
    EXPECT_EQ(Host(1).gold, c.gold_after);  // paid in the same move
    ExitWriteBack(*game, RunEnd{});
    // In the case of the caller's own child Bob loses one and gains one, so his count stays 1. A
    // write-back that added the child again would show 2.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(Host(n).kids, c.kids_after[n]) << "player " << n;
    EXPECT_EQ(Host(1).gold, c.gold_after);
    EXPECT_EQ(Resident(1).last_stolen, c.victim);
    EXPECT_EQ(Resident(1).crimes, c.crimes);
    // Looks into all four boxes, so a letter to the wrong player fails as surely as a missing one.
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(ReadText(Lord(MailFileName(n))), n == c.victim ? MailText(Message::kKidTaken, "Bob") : "")
          << "mail of player " << n;
    }
    // Without a fresh record the day's visit would count as spent and the next case would be
    // turned away.
    ChangeResident(1, [](ResidentRecord& r) { r = FreshResident(); });
  }
}

// The victim keeps half, rounded down, and the thief banks the same amount; an odd coin is lost.
// From 101 the safe keeps 50 and the bank gains 50.
TEST_F(DarkAreaTest, ATheftHalvesTheSafeOnDiskAndBanksTheLoot) {
  struct Case {
    const char* name;
    // Each draw is a resident's number. One whose safe was empty at start-up leads to another
    // draw, up to five; a safe found empty only on disk ends the try at once.
    std::deque<int> draws;
    int32_t carol_safe;        // at start-up
    int32_t carol_safe_now;    // on disk when the kid comes
    int32_t bob_safe;
    // With an alarm the kid asks 50,000 to disarm it. Declining, or having 49,999, leaves both the
    // safe and the gold on hand as they were.
    uint8_t alarm;
    std::string keys;
    int32_t gold;              // Bob's gold on hand
    const char* answer;
    int32_t carol_after;
    int32_t bob_safe_after;
    int32_t bank_gain;
    int32_t gold_after;
    int victim;                // mailed and named as evidence; -1 none
  };
  const Case cases[] = {
      {"101 leaves 50, pays 50", {2}, 101, 101, 0, 0, "S ", 1000, kDeposited, 50, 0, 50, 1000, 2},
      {"five empty draws", {3, 4, 5, 6, 7}, 1000, 1000, 0, 0, "S ", 1000, kFoundNothing, 1000, 0, 0,
       1000, -1},
      {"emptied on another node meanwhile", {2}, 1000, 0, 0, 0, "S ", 1000, kFoundNothing, 0, 0, 0,
       1000, -1},
      {"alarm, declined", {2}, 1000, 1000, 0, 1, "SN ", 60000,
       "`%\"`@Your choice.  I'll be seeing you around...`%\"", 1000, 0, 0, 60000, -1},
      {"alarm, disarmed with exactly 50,000", {2}, 1000, 1000, 0, 1, "SY ", 50000, kDeposited, 500, 0,
       500, 0, 2},
      {"alarm, one short", {2}, 1000, 1000, 0, 1, "SY ", 49999,
       "`%\"`@You don't have that much gold, loser!  Go away!`%\"", 1000, 0, 0, 49999, -1},
      {"the caller's own safe, once", {1}, 0, 0, 1000, 0, "S ", 1000, kDeposited, 0, 500, 500, 1000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangeHost(1, [&](HostPlayer& p) {
      p.gold = c.gold;
      p.bank = 2000;
    });
    ChangeResident(1, [&](ResidentRecord& r) {
      // The reset has to come first, as it would wipe the safe gold set in the next line. It also
      // clears the day's visit, the evidence and the crime count of the previous case.
      r = FreshResident();
      r.safe_gold = c.bob_safe;
    });
    ChangeResident(2, [&](ResidentRecord& r) {
      r.safe_gold = c.carol_safe;
      r.has_security = c.alarm;
    });
    RemoveMail();
    DrawnEnv env(c.keys, c.draws);
    auto game = GameWithTables(env);
    // Changes the safe after the tables were loaded, as a visit on another node would.
    ChangeResident(2, [&](ResidentRecord& r) { r.safe_gold = c.carol_safe_now; });
    DarkArea(*game);
    EXPECT_TRUE(Shows(env, c.answer));
    // Proves that the theft made exactly the number of draws the case lists.
    EXPECT_TRUE(env.draws.empty());
    ExitWriteBack(*game, RunEnd{});
    EXPECT_EQ(Resident(2).safe_gold, c.carol_after);
    EXPECT_EQ(Resident(1).safe_gold, c.bob_safe_after);
    // Checked after the exit write-back, so loot added a second time there would show.
    EXPECT_EQ(Host(1).bank, 2000 + c.bank_gain);
    EXPECT_EQ(Host(1).gold, c.gold_after);
    EXPECT_EQ(Resident(1).last_robbed, c.victim);
    EXPECT_EQ(Resident(1).crimes, c.victim < 0 ? 0 : 1);
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(ReadText(Lord(MailFileName(n))), n == c.victim ? MailText(Message::kGoldStolen, "Bob") : "")
          << "mail of player " << n;
    }
  }
}

// A couple who both own the house each hold a copy of the safe. The 501 taken from Carol also
// leaves her spouse's copy, but never below zero: 1001 becomes 500, and 300 becomes 0. A spouse
// without a house keeps the gold.
TEST_F(DarkAreaTest, ATheftFromAMarriedVictimEmptiesTheSpousesCopyOfTheSafeAlike) {
  struct Case {
    int32_t spouse_copy;
    uint8_t spouse_owns_house;
    int32_t spouse_after;
  };
  // Carol's safe holds 1001: she loses 501, Bob banks 500.
  const Case cases[] = {{1001, 1, 500}, {300, 1, 0}, {1001, 0, 1001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spouse_copy);
    // The marriage is written into both host records, 2 naming 3 and 3 naming 2.
    ChangeHost(2, [](HostPlayer& p) { p.married_to = 3; });
    ChangeHost(3, [](HostPlayer& p) { p.married_to = 2; });
    ChangeResident(2, [](ResidentRecord& r) {
      r.owns_house = 1;
      r.safe_gold = 1001;
    });
    ChangeResident(3, [&](ResidentRecord& r) {
      r.owns_house = c.spouse_owns_house;
      r.safe_gold = c.spouse_copy;
    });
    ChangeResident(1, [](ResidentRecord& r) { r = FreshResident(); });
    // Read anew in each pass, because the loot of earlier cases stays in Bob's bank account.
    const int32_t bank = Host(1).bank;
    DrawnEnv env("S ", {2});
    auto game = GameWithTables(env);
    DarkArea(*game);
    // Read without an exit write-back, so these changes must have been made on disk during the
    // visit.
    EXPECT_EQ(Resident(2).safe_gold, 500);
    EXPECT_EQ(Resident(3).safe_gold, c.spouse_after);
    EXPECT_EQ(Host(1).bank, bank + 500);
  }
}

// An all-zero host record reads as "married to player 0". Taken at its word, it would cost Alice's
// house 501 of its 800 gold, so a victim without a real player must count as unmarried.
TEST_F(DarkAreaTest, ATheftFromAResidentWithoutALordPlayerIsOneFromAnUnmarriedVictim) {
  struct Case {
    const char* name;
    bool empty_slot;  // player.dat holds an empty record 4 (all zero: "married to" 0)
    int16_t victim;
  };
  // After a reset of LORD player.dat is shorter than wplayer.dat.
  const Case cases[] = {{"past player.dat's end", false, 7}, {"an empty slot of player.dat", true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HostPlayer> players = {TestPlayer("Alice"), TestPlayer("Bob"), TestPlayer("Carol"),
                                       TestPlayer("Dave")};
    // Becomes record 4, the number of the victim in that case.
    if (c.empty_slot) players.push_back(HostPlayer{});
    WritePlayers(players);
    ChangeResident(0, [](ResidentRecord& r) {  // player 0's house must not lose a thing
      r.owns_house = 1;
      r.safe_gold = 800;
    });
    ChangeResident(c.victim, [](ResidentRecord& r) {
      r.owns_house = 1;
      r.safe_gold = 1001;
    });
    ChangeResident(1, [](ResidentRecord& r) { r = FreshResident(); });
    RemoveMail();
    // The victims here are numbers 4 and 7, so the box is cleared by the victim's own number too.
    std::remove(Lord(MailFileName(c.victim)).c_str());
    DrawnEnv env("S ", {c.victim});
    auto game = GameWithTables(env);
    DarkArea(*game);
    EXPECT_TRUE(Shows(env, kDeposited));
    ExitWriteBack(*game, RunEnd{});
    // Half of 1001, rounded down, just as for a victim with a player record.
    EXPECT_EQ(Resident(c.victim).safe_gold, 500);
    EXPECT_EQ(Resident(0).safe_gold, 800);
    EXPECT_EQ(Host(1).bank, 2000 + 500);
    EXPECT_EQ(Resident(1).last_robbed, c.victim);
    EXPECT_EQ(ReadText(Lord(MailFileName(c.victim))), MailText(Message::kGoldStolen, "Bob"));
    // Empties both houses again so that the gold set for one case does not stay behind in the
    // next.
    ChangeResident(c.victim, [](ResidentRecord& r) { r = FreshResident(); });
    ChangeResident(0, [](ResidentRecord& r) { r = FreshResident(); });
  }
}

TEST_F(DarkAreaTest, AKidnappingFromAPlayerLordNoLongerHasCostsNothing) {
  // The parent was there at start-up; LORD was reset before the man went.
  ChangeHost(1, [](HostPlayer& p) { p.gold = 5000000; });
  // Dave is the only parent, so the tables can lead the man to nobody else.
  ChangeHost(3, [](HostPlayer& p) { p.kids = 2; });
  MemEnv env("GY ");
  auto game = GameWithTables(env);
  // Rewrites the file with records 0 to 2 only, after the tables were loaded. Host(1) is read back
  // first, so Bob keeps his 5,000,000.
  WritePlayers({TestPlayer("Alice"), Host(1), TestPlayer("Carol")});
  DarkArea(*game);
  EXPECT_TRUE(Shows(env, kNoChildLeft));
  ExitWriteBack(*game, RunEnd{});
  EXPECT_EQ(Host(1).gold, 5000000);
  // A child credited before the parent's record was checked would show here.
  EXPECT_EQ(Host(1).kids, 0);
  EXPECT_EQ(Resident(1).last_stolen, -1);
}

// The snub costs 1,000,000, and getting past an alarm 500,000 more. Declining the extra forfeits
// 100,000, so 1,200,000 becomes 1,100,000. Agreeing without having it forfeits 500,000: 1,499,999
// leaves 499,999 after the fee, one short, and ends at 999,999.
TEST_F(DarkAreaTest, ASnubThrowsTheVictimOutForItsFeeAndAnAlarmKeepsPartOfIt) {
  struct Case {
    const char* name;
    int32_t gold;
    uint8_t at_home;
    uint8_t alarm;
    // Empty where there is no alarm, since the question is then not asked and a spare key would be
    // left in the script.
    std::string alarm_key;
    const char* answer;
    int32_t gold_after;
    uint8_t at_home_after;
  };
  const Case cases[] = {
      {"not at home: still paid and mailed", 1000000, 0, 0, "", kSnubDone, 0, 0},
      {"asleep at home", 1200000, 1, 0, "", kSnubDone, 200000, 0},
      {"too poor", 999999, 1, 0, "", "`2You don't have enough cash on hand!  You lose for today.",
       999999, 1},
      {"alarm, extra declined: 100,000 kept", 1200000, 1, 1, "N",
       "your money and therefore you lose out on 100,000 gold.", 1100000, 1},
      {"alarm, extra not there: 500,000 kept", 1499999, 1, 1, "Y",
       "the original 500000!  Pissed as hell you stalk out the door and find", 999999, 1},
      {"alarm, extra paid", 1500000, 1, 1, "Y", kSnubDone, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangeHost(1, [&](HostPlayer& p) { p.gold = c.gold; });
    ChangeResident(2, [&](ResidentRecord& r) {
      r.at_home = c.at_home;
      r.has_security = c.alarm;
    });
    std::remove(Lord("MAIL2.DAT").c_str());
    MemEnv env("Rcar\rYY" + c.alarm_key + " ");  // name, offered Carol: Y, sure: Y
    auto game = GameWithTables(env);
    DarkArea(*game);
    EXPECT_TRUE(env.keys.empty());
    EXPECT_TRUE(Shows(env, "  `2Are you sure you wanna snub Carol`2? [`5Y`2]: `%Y"));
    EXPECT_TRUE(Shows(env, c.answer));
    EXPECT_EQ(Host(1).gold, c.gold_after);  // on disk before the exit
    EXPECT_EQ(Resident(2).at_home, c.at_home_after);
    // Compares addresses, not text, so a successful case has to name kSnubDone itself in the table
    // and not repeat its words.
    const bool done = c.answer == kSnubDone;
    EXPECT_EQ(ReadText(Lord("MAIL2.DAT")), done ? MailText(Message::kSnubbed, "Bob") : "");
    EXPECT_EQ(Resident(1).visited_dark_area, done ? 1 : 0);  // the caller's record, stored with it
    ExitWriteBack(*game, RunEnd{});
    EXPECT_EQ(Host(1).gold, c.gold_after);
    // Unlike theft and kidnapping, a snub leaves no evidence and adds nothing to the crime count.
    EXPECT_EQ(Resident(1).last_robbed, -1);  // no crime for the Law Center
    EXPECT_EQ(Resident(1).crimes, 0);
    // Reopens the dark area for the next case.
    ChangeResident(1, [](ResidentRecord& r) { r.visited_dark_area = 0; });
  }
}

// A member of the crime team is sent off before the menu appears, and the day's visit is spent all
// the same. A name that matches nobody ends the visit without a fee.
TEST_F(DarkAreaTest, NoDealsWithTheLawTeamAndNoNameNoSnub) {
  ChangeResident(1, [](ResidentRecord& r) { r.on_crime_team = 1; });
  MemEnv env(" ");
  auto game = GameWithTables(env);
  DarkArea(*game);
  EXPECT_TRUE(Shows(env, "robes to flicker with fire.  You decide it would be best to leave."));
  // This piece of the menu's text must be absent, which shows that the caller never got as far as
  // a choice.
  EXPECT_FALSE(Shows(env, "eave this infernal place"));
  EXPECT_EQ(game->resident.visited_dark_area, 1);

  // Changed in memory only, because the second visit uses the same loaded game.
  game->resident.on_crime_team = 0;
  game->resident.visited_dark_area = 0;
  env.keys = "Rnobody\r ";
  DarkArea(*game);
  EXPECT_TRUE(Shows(env, "scowls at you for wasting his time and rudely escorts you outside."));
  EXPECT_EQ(Host(1).gold, 1000);
}

}  // namespace
}  // namespace welk
