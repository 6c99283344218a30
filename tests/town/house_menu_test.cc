// The house menu: its screen, which keys it takes and how it is left, and
// renaming the house (both copies of a shared house and the spouse's mail).
#include "town/house_menu.h"

#include <gtest/gtest.h>

#include "kit/text.h"
#include "game/caller_store.h"
#include "game/exit_write_back.h"
#include "tests/fixtures/house_fixture.h"
#include "tests/fixtures/place_visit.h"

namespace welk {
namespace {

constexpr char kMenu[] =
    "\r\n\r\nYour House -- Oak Hall\r\n-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n"
    "You enter your humble abode, quite aware of all that you can do here. You\r\n"
    "feel safe, yet also know that safety has a way of disappearing.\r\n\r\n"
    "  (C)hange House Name         (A)dditions\r\n"
    "  (G)et some sleep            (D)eposit Gold\r\n"
    "  (R)eturn to town            (L)eave Gems\r\n"
    "  (W)ithdraw Gold             (T)ake Gems\r\n\r\n"
    "What is your wish, Bob?: ";

class HouseMenuTest : public HouseTest {};

TEST_F(HouseMenuTest, TheMenuIsLeftByROrESilentlyAndRedrawnForOtherKeys) {
  const std::string menu = kMenu;
  struct Case {
    const char* keys;
    std::string shown;
    size_t screens;  // each one cleared first
  };
  const Case cases[] = {
      {"E", menu + "E\r\n", 1},
      {"e", menu + "E\r\n", 1},
      {"bFx\rE", menu + menu + menu + menu + menu + "E\r\n", 5},
      {"r ", menu + "R\r\nYou feel the desire to go out and meet your neighbors.\r\n" + std::string(kPause), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MoveIn();
    ResidentRecord home = Resident(1);
    home.at_home = 1;
    WriteResident(1, home);
    MemEnv env(c.keys);
    auto game = LoadedGame(env);
    HouseMenu(*game);
    EXPECT_EQ(env.PlainOutput(), c.shown);
    size_t screens = 0;
    for (size_t at = env.output.find("{CLS}"); at != std::string::npos; at = env.output.find("{CLS}", at + 1)) {
      ++screens;
    }
    EXPECT_EQ(screens, c.screens);
    EXPECT_TRUE(env.keys.empty());
    EXPECT_EQ(game->resident.at_home, 0);
  }
}

TEST_F(HouseMenuTest, MenuKeysReachTheSafeAndSleep) {
  MoveIn();
  MemEnv env("d250\r L1\r E");
  auto game = LoadedGame(env);
  HouseMenu(*game);
  EXPECT_EQ(Resident(1).safe_gold, 850);
  EXPECT_EQ(Resident(1).safe_gems, 12);
  EXPECT_EQ(Resident(2).safe_gold, 850);

  MemEnv sleepy("G ");
  auto sleeper = LoadedGame(sleepy);
  EXPECT_THROW(HouseMenu(*sleeper), ProgramEnd);
  EXPECT_EQ(Resident(1).at_home, 1);
  EXPECT_TRUE(FileExists(Lord("OUT.1")));
}

// An unknown key redraws the menu from memory (a flood of keys takes no
// locks); the next choice reads the disk again.
TEST_F(HouseMenuTest, AChoiceShowsTheNameOnDiskAfterTheSpouseRenamedIt) {
  MoveIn();
  MemEnv env("bARE");
  auto game = LoadedGame(env);
  env.before_key = [&](int keys_read) {
    if (keys_read != 0) return;
    UpdateRecord<ResidentRecord>(env, Module("wplayer.dat"), 1, true,
                                 [](ResidentRecord& r) { r.house_name = "Carol's Keep"; });
  };
  HouseMenu(*game);
  const std::string plain = env.PlainOutput();
  EXPECT_EQ(Occurrences(plain, "Your House -- Oak Hall"), 2) << plain;
  EXPECT_EQ(Occurrences(plain, "Your House -- Carol's Keep"), 1) << plain;
  EXPECT_LT(plain.find("Additions"), plain.find("Carol's Keep"));
  EXPECT_EQ(ExitWriteBack(*game, RunEnd{}), 0);
  EXPECT_EQ(Resident(1).house_name, "Carol's Keep");
}

// A burst of keys typed ahead draws the menu only for its last few keys:
// the screens for the others would be wiped unseen.
TEST_F(HouseMenuTest, AFloodOfUnknownKeysDrawsTheMenuForTheLastFewOnly) {
  MoveIn();
  MemEnv env(std::string(10000, 'x') + "E");
  auto game = LoadedGame(env);
  HouseMenu(*game);
  const int menus = Occurrences(env.PlainOutput(), "What is your wish");
  EXPECT_GE(menus, 1);
  EXPECT_LE(menus, 70) << "for 10001 keys";
  EXPECT_EQ(env.keys_read, 10001);
}

TEST_F(HouseMenuTest, RenamingKeepsThirtyCharactersInBothCopiesAndMailsTheSpouse) {
  const std::string typed = "`$The Grand Old Manor of Welkmore!";  // 34 characters
  const std::string kept = typed.substr(0, 30);
  struct Case {
    const char* name;
    bool married;
    std::string typed, kept;
  };
  const Case cases[] = {
      {"married, long name", true, typed, kept},
      {"married, empty name", true, "", ""},
      {"unmarried: kept in memory for the exit", false, typed, kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HouseStart start;
    start.married = c.married;
    MoveIn(start);
    DeleteIfExists(Lord("MAIL2.DAT"));
    const std::string residents = ReadText(Module("wplayer.dat"));
    MemEnv env(c.typed + "\r ");
    auto game = LoadedGame(env);
    RenameHouse(*game);
    // The editor takes no more than the name keeps: what shows is stored.
    EXPECT_EQ(env.PlainOutput(), "Enter New House Name: " + c.kept + "\r\nHouse Name Now - " +
                                     StripColour(c.kept) + "\r\n" + std::string(kPause));
    EXPECT_EQ(game->resident.house_name, c.kept);
    if (c.married) {
      EXPECT_EQ(Resident(1).house_name, c.kept);
      EXPECT_EQ(Resident(2).house_name, c.kept);
      EXPECT_EQ(Resident(2).safe_gold, 600);  // only the name changes in the spouse's copy
      EXPECT_EQ(Mail(2), "`0Change Name!\r\n" + std::string(kMailRule) +
                             "\r\n`0Bob `2has changed your house name to `$" + c.kept + "\r\n\r\n");
    } else {
      EXPECT_EQ(ReadText(Module("wplayer.dat")), residents);
      EXPECT_FALSE(FileExists(Lord("MAIL2.DAT")));
      StoreCallerResident(*game);
      EXPECT_EQ(Resident(1).house_name, c.kept);
    }
  }
}

}  // namespace
}  // namespace welk
