// The way into the town and Main Street: where a visit begins, which place
// each key reaches, the refusals of the house key and the ways out.
#include "town/main_street.h"

#include <string>

#include <gtest/gtest.h>

#include "helpers/memenv/memenv.h"
#include "tests/fixtures/place_visit.h"
#include "tests/fixtures/screen_text.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

// One plain-text showing of the street, ending at the prompt. Tests append the echoed key and a
// line break, so kStreet + "R\r\n" is a complete visit that leaves at once.
const std::string kStreet = std::string("\r\n\r\n  MainStreet\r\n") + PlainRule() +
    "  Upon finding the ending of the path, you come to the mainstreet of your\r\n"
    "  new town of residence.  Children are playing in yards while housewives are\r\n"
    "  are home cleaning house for the return of their warriors(as are house-\r\n"
    "  husbands!)\r\n"
    "\r\n"
    "  (Y)our House               (B)uy/Sell a House\r\n"
    "  (C)hurch of the Warrior    (H)ead to the Law Center\r\n"
    "  (S)tatistics Shop          (F)irst Bank of Welkmore\r\n"
    "  (R)eturn to the main LORD Town\r\n"
    "\r\n"
    "  Where do you wish to go, Bob? [R]: ";

// Differs from kStreet in the heading as well: "Main Street" here, "MainStreet" there. The test of
// where a visit begins tells the two streets apart by that space.
const std::string kFirstVisit = std::string("\r\n\r\n  Main Street\r\n") + PlainRule() +
    "  After walking along a path in the forest you come upon what appears to be\r\n"
    "  another town!  Upon closer examination you notice that there is a cottage\r\n"
    "  upon which a sign entitled 'Model' is placed.\r\n"
    "\r\n"
    "  (G)o to the Model\r\n"
    "  (R)eturn to Town\r\n"
    "\r\n"
    "  Where do you wish to go, Bob? [G]: ";

class MainStreetTest : public TownTest {
 protected:
  // Stand-ins for the places: each writes down its key; the house place
  // leaves at_home as `stays_home` says.
  StreetPlaces Recording(std::string& visited, bool stays_home = false) {
    // The outer lambda is a factory. The inner one copies `key`, because the factory's parameter
    // is gone by the time the street calls the place, but refers to `visited`, so the caller's
    // string must outlive the returned StreetPlaces.
    auto place = [&visited](char key) { return [&visited, key](Game&) { visited += key; }; };
    StreetPlaces places{place('Y'), place('B'), place('C'), place('H'), place('S'), place('F')};
    // Replaces the plain house recorder, since WalkIntoTown's next step depends on at_home once
    // the house returns: 1 means the visitor stayed in, 0 sends him out to the street.
    places.house = [&visited, stays_home](Game& game) {
      visited += 'Y';
      game.resident.at_home = stays_home ? 1 : 0;
    };
    return places;
  }

  // Writes Bob's record (number 1) to disk, so it has to run before LoadedGame for the game to
  // start with this house.
  void OwnHouse(uint8_t building) {
    ResidentRecord home = FreshResident();
    home.owns_house = 1;
    home.house_type = 2;
    home.building = building;
    WriteResident(1, home);
  }
};

TEST_F(MainStreetTest, EachKeyReachesItsPlaceAndTheStreetComesBack) {
  OwnHouse(0);
  // Mixed case shows that keys are matched without regard to case. The final x is not on the menu
  // and leaves as R does, so it is echoed as R in the expected text.
  MemEnv env("YbChSfx");
  auto game = LoadedGame(env);
  std::string visited;
  EXPECT_TRUE(EndsProgram([&] { MainStreet(*game, Recording(visited)); }));
  EXPECT_EQ(visited, "YBCHSF");
  const std::string plain = env.PlainOutput();
  std::string expected;
  for (char key : std::string("YBCHSFR")) expected += kStreet + key + "\r\n";
  EXPECT_EQ(plain, expected);
  // One clear per showing: six places that come back to the street, plus the showing on which the
  // visitor leaves.
  EXPECT_EQ(Occurrences(env.output, "{CLS}"), 7);
}

// Up on Main Street used to be an unknown key, and so the way back to LORD.
TEST_F(MainStreetTest, ArrowAndFunctionKeysNeitherLeaveNorReachAPlace) {
  OwnHouse(0);
  // Up, down, F1, left and a second encoding of F1, with y and r as the real choices. Several
  // sequences end in letters that are also menu keys, such as the B of the down arrow, so a
  // sequence read byte by byte would reach a place.
  MemEnv env("\x1b[A\x1b[B\x1bOPy\x1b[D\x1b[11~r");
  auto game = LoadedGame(env);
  std::string visited;
  EXPECT_TRUE(EndsProgram([&] { MainStreet(*game, Recording(visited)); }));
  EXPECT_EQ(visited, "Y");
  // Just two showings: a swallowed sequence neither echoes anything nor redraws the street.
  EXPECT_EQ(env.PlainOutput(), kStreet + "Y\r\n" + kStreet + "R\r\n");
}

TEST_F(MainStreetTest, BothStreetsShowTheirTextsInTheirColours) {
  // Fifteen coloured pairs and a closing dash, 31 visible characters.
  const std::string rule = Repeated("`2-`0=", 15) + "`2-";
  OwnHouse(0);
  {
    MemEnv env("\r");
    auto game = LoadedGame(env);
    EXPECT_TRUE(EndsProgram([&] { MainStreet(*game); }));
    EXPECT_EQ(env.output,
              Rendered({std::string(kClearScreen), "", "", "  `$MainStreet", rule,
                        "  Upon finding the ending of the path, you come to the mainstreet of your",
                        "  new town of residence.  Children are playing in yards while housewives are",
                        "  are home cleaning house for the return of their warriors(as are house-",
                        "  husbands!)", "",
                        "  `0(`2Y`0)`2our House               `0(`2B`0)`2uy/Sell a House",
                        "  `0(`2C`0)`2hurch of the Warrior    `0(`2H`0)`2ead to the Law Center",
                        "  `0(`2S`0)`2tatistics Shop          `0(`2F`0)`2irst Bank of Welkmore",
                        "  `0(`2R`0)`2eturn to the main LORD Town", "",
                        "  `2Where do you wish to go, `0Bob`2? [`5R`2]:`% R"}));
  }
  // Enter answers the prompt and the space ends the pause after the farewell. Main Street above
  // has no farewell, so its script is Enter alone.
  MemEnv env("\r ");
  auto game = LoadedGame(env);
  EXPECT_TRUE(EndsProgram([&] { FirstVisitStreet(*game); }));
  EXPECT_EQ(env.output,
            Rendered({std::string(kClearScreen), "", "", "  `$Main Street", rule,
                      "  `2After walking along a path in the forest you come upon what appears to be",
                      "  another town!  Upon closer examination you notice that there is a cottage",
                      "  upon which a sign entitled 'Model' is placed.", "",
                      "  `0(`2G`0)`2o to the Model", "  `0(`4R`0)`2eturn to Town", "",
                      "  `2Where do you wish to go, `0Bob`2? [`5G`2]:`% R", "",
                      "`2Deciding that you weren't sure enough of this place, you head back",
                      "towards town and normal, everyday things.", std::string(kPauseLine)}));
}

TEST_F(MainStreetTest, TheHouseKeyRefusesAHouseInProductionOrOneSoldOnThisVisit) {
  struct Case {
    const char* name;
    uint8_t owns_house;
    uint8_t building;
    const char* line;
  };
  const Case cases[] = {
      {"in production", 1, 1, "I'm sorry, but your house is still in production.  Try back tomorrow.\r\n"},
      {"sold on this visit", 0, 0, "You no longer own a house in Welkmore.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The disk holds a finished house in both cases. The refusal comes from the loaded copy
    // changed below, which shows that the street decides by game->resident.
    OwnHouse(0);
    // y is refused, the space ends the pause, and r leaves from the street shown again.
    MemEnv env("y r");
    auto game = LoadedGame(env);
    game->resident.owns_house = c.owns_house;
    game->resident.building = c.building;
    std::string visited;
    EXPECT_TRUE(EndsProgram([&] { MainStreet(*game, Recording(visited)); }));
    EXPECT_EQ(visited, "");
    EXPECT_EQ(env.PlainOutput(), kStreet + "Y\r\n" + c.line + std::string(kPause) + kStreet + "R\r\n");
  }
}

TEST_F(MainStreetTest, EnterLeavesTheTownOnEachStreet) {
  {
    SCOPED_TRACE("Main Street");
    OwnHouse(0);
    MemEnv env("\r");
    auto game = LoadedGame(env);
    EXPECT_TRUE(EndsProgram([&] { MainStreet(*game); }));
    EXPECT_EQ(env.PlainOutput(), kStreet + "R\r\n");
  }
  // Enter, an unlisted key and r all come out as R on this street, even though its prompt offers
  // G. The space in each script is for the farewell's pause.
  for (const std::string keys : {"\r ", "x ", "r "}) {
    // to_string turns the character into its code, so the traces read 13, 120 and 114; a raw
    // carriage return would garble the message.
    SCOPED_TRACE("first visit, key " + std::to_string(keys[0]));
    MemEnv env(keys);
    auto game = LoadedGame(env);
    EXPECT_TRUE(EndsProgram([&] { FirstVisitStreet(*game); }));
    EXPECT_EQ(env.PlainOutput(), kFirstVisit + "R\r\n\r\n"
              "Deciding that you weren't sure enough of this place, you head back\r\n"
              "towards town and normal, everyday things.\r\n" + std::string(kPause));
    EXPECT_EQ(env.keys, "");
  }
}

TEST_F(MainStreetTest, FirstVisitGoesIntoTheModel) {
  // g, the pause at the entrance, Enter to leave the Model by its default, and the pause after its
  // farewell.
  MemEnv env("g \r ");
  auto game = LoadedGame(env);
  EXPECT_TRUE(EndsProgram([&] { FirstVisitStreet(*game); }));
  const std::string plain = env.PlainOutput();
  const std::string way_in = kFirstVisit + "G\r\n\r\n"
      "Intrigued by the house with the sign 'Model' you proceed towards it.\r\n"
      "You quickly reach the entrance to the cottage...\r\n" + std::string(kPause);
  EXPECT_EQ(plain.substr(0, way_in.size()), way_in);
  // The search starts behind the checked prefix, so the Model's heading must follow the way in.
  EXPECT_NE(plain.find("In the Model", way_in.size()), std::string::npos);
  EXPECT_EQ(env.keys, "");
}

TEST_F(MainStreetTest, AVisitBeginsInTheHouseOnMainStreetOrOnTheFirstVisitStreet) {
  struct Case {
    const char* name;
    uint8_t at_home;
    uint8_t owns_house;
    bool stays_home;
    const char* visited;
    const char* screen;  // the street shown, or "" for none
  };
  const Case cases[] = {
      {"asleep at home and stays", 1, 1, true, "Y", ""},
      {"asleep at home, then out to the street", 1, 1, false, "Y", "MainStreet"},
      {"owner", 0, 1, false, "", "MainStreet"},
      {"no house", 0, 0, false, "", "Main Street"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Enough for the longest case, the first-visit street with its pause. Main Street leaves the
    // space unread and the sleeper who stays home reads nothing, so env.keys is not checked here.
    MemEnv env("\r ");
    auto game = LoadedGame(env);
    game->resident.at_home = c.at_home;
    game->resident.owns_house = c.owns_house;
    std::string visited;
    const bool ended = EndsProgram([&] { WalkIntoTown(*game, Recording(visited, c.stays_home)); });
    // Staying at home is the one case in which WalkIntoTown returns normally; leaving by either
    // street ends the program.
    EXPECT_EQ(ended, std::string(c.screen) != "");
    EXPECT_EQ(visited, c.visited);
    const std::string plain = env.PlainOutput();
    if (std::string(c.screen).empty()) {
      EXPECT_EQ(plain, "");
    } else {
      // 6 is the length of the two line breaks and two spaces before the heading: 16 characters
      // are compared for "MainStreet", 17 for "Main Street".
      EXPECT_EQ(plain.substr(0, 6 + std::string(c.screen).size()), "\r\n\r\n  " + std::string(c.screen));
    }
  }
}

}  // namespace
}  // namespace welk
