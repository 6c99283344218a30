// Building an addition pays from the disk's gold and gives the spouse the
// same addition with one mail; each use gives its gain once per allowance,
// refuses without a forest fight to spend and never takes a field past its
// range; the garage moves the horse on disk in one move.
#include "town/additions.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "store/mail.h"
#include "store/record_io.h"
#include "game/caller_store.h"
#include "game/day_change.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/place_visit.h"
#include "tests/fixtures/screen_text.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

constexpr int16_t kBobsType = 3;

// A scripted terminal whose random draws are given in order.
class DrawnEnv : public MemEnv {
 public:
  DrawnEnv(std::string keys, std::vector<int> d) : MemEnv(std::move(keys)), draws(std::move(d)) {}
  int Random(int n) override {
    if (drawn >= draws.size()) {
      ADD_FAILURE() << "an unexpected draw";
      return 0;
    }
    const int draw = draws[drawn++];
    EXPECT_LT(draw, n);
    return draw;
  }
  std::vector<int> draws;
  size_t drawn = 0;
};

class AdditionsTest : public TownTest {
 protected:
  // Bob owns a house of type 3 at host level 3; `setup` changes it further.
  void BobsHouse(const std::function<void(ResidentRecord&)>& setup = {}) const {
    ResidentRecord home = FreshResident();
    home.owns_house = 1;
    home.house_type = kBobsType;
    home.house_name = "`0Villa";
    home.host_level = 3;
    if (setup) setup(home);
    WriteResident(1, home);
  }

  // Changes Bob's record of player.dat as another node would.
  void ChangeBob(const std::function<void(HostPlayer&)>& change) const {
    MemEnv files;
    UpdateRecord<HostPlayer>(files, Lord("player.dat"), 1, true, change);
  }

  // Bob (1) and Carol (2) married, sharing a house.
  void MarryBobAndCarol() const {
    HostPlayer bob = TestPlayer("Bob"), carol = TestPlayer("Carol");
    bob.married_to = 2;
    carol.married_to = 1;
    WritePlayers({TestPlayer("Alice"), bob, carol});
    BobsHouse([](ResidentRecord& r) { r.married_to = 2; });
    ResidentRecord home = Resident(1);
    home.married_to = 1;
    WriteResident(2, home);
  }

  // Bob's game in his house, with the tables of the start-up; his type
  // allows every addition unless a test says otherwise.
  std::unique_ptr<Game> HouseGame(Env& env) const {
    auto game = LoadedGame(env);
    game->house = game->house_table[kBobsType];
    for (uint8_t HouseType::*allowed :
         {&HouseType::allows_garage, &HouseType::allows_surveillance, &HouseType::allows_kids_rooms,
          &HouseType::allows_pool, &HouseType::allows_game_room, &HouseType::allows_training_room,
          &HouseType::allows_garden, &HouseType::allows_security}) {
      game->house.*allowed = 1;
    }
    LoadTablesQuietly(*game);
    return game;
  }

  bool AnyMail() const {
    for (const auto& entry : std::filesystem::directory_iterator(lord_dir)) {
      if (entry.path().filename().string().rfind("MAIL", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(AdditionsTest, TheMenuListsWhatTheTypeAllows) {
  BobsHouse();
  {
    SCOPED_TRACE("a type that allows none");
    MemEnv env("1r");
    auto game = HouseGame(env);
    game->house = game->house_table[kBobsType];
    AdditionsMenu(*game);
    const std::string menu = std::string("\r\n\r\n  Additions\r\n") + Repeated("-=", 15) + "-\r\n" +
                             "  The following additions are available for you to access: \r\n\r\n"
                             "  (P)eruse the Additions Manual\r\n  (R)eturn to Your House\r\n\r\n"
                             "  Which Addition do you want to access? [R]: ";
    EXPECT_EQ(env.PlainOutput(), menu + "1\r\n\r\n" + menu + "R\r\n\r\n");
    EXPECT_TRUE(env.keys.empty());
  }
  {
    SCOPED_TRACE("garage and garden allowed");
    MemEnv env("R");
    auto game = HouseGame(env);
    game->house = game->house_table[kBobsType];
    game->house.allows_garage = game->house.allows_garden = 1;
    AdditionsMenu(*game);
    EXPECT_EQ(env.output, Rendered({std::string(kClearScreen), "", "", "  `$Additions",
                                    Repeated("`2-`0=", 15) + "`2-",
                                    "  `2The following additions are available for you to access: ", "",
                                    "  `0(`21`0) `2Garage", "  `0(`27`0) `2Garden",
                                    "  `0(`2P`0)`2eruse the Additions Manual",
                                    "  `0(`4R`0)`2eturn to Your House", "",
                                    "  `2Which Addition do you want to access? [`5R`2]:`% R", ""}));
  }
}

TEST_F(AdditionsTest, AKeyTheTypeDoesNotAllowIsUnlistedUnlessTheAdditionIsBuiltAlready) {
  struct Case {
    const char* name;
    uint8_t allowed;  // kids rooms, by Bob's type
    uint8_t built;    // before the visit
    const char* shown;
    int menus;  // the menu drawn, "3y.r" read as menu keys where they are not answers
    uint8_t built_after;
    int32_t gold_after;
  };
  const Case cases[] = {
      {"not allowed: the menu again, nothing offered", 0, 0, nullptr, 4, 0, 20000},
      {"built before, no longer allowed: still used", 0, 1,
       "You enter the kids room and sigh, wishing you had some kids to put in", 3, 1, 20000},
      {"allowed: offered and built", 1, 0, "Your kids rooms have been built", 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BobsHouse([&](ResidentRecord& r) { r.has_kids_rooms = c.built; });
    ChangeBob([](HostPlayer& bob) { bob.gold = 20000; });
    MemEnv env("3y.r");
    auto game = HouseGame(env);
    game->house.allows_kids_rooms = c.allowed;
    AdditionsMenu(*game);
    const std::string plain = env.PlainOutput();
    EXPECT_TRUE(env.keys.empty());
    EXPECT_EQ(Occurrences(plain, "\r\n\r\n  Additions\r\n"), c.menus) << plain;
    EXPECT_EQ(plain.find("(3) Kid Rooms") != std::string::npos, c.allowed != 0);
    if (c.shown != nullptr) {
      EXPECT_NE(plain.find(c.shown), std::string::npos) << plain;
    } else {
      EXPECT_EQ(plain.find("kids room"), std::string::npos) << plain;
    }
    EXPECT_EQ(Resident(1).has_kids_rooms, c.built_after);
    EXPECT_EQ(Host(1).gold, c.gold_after);
  }
}

TEST_F(AdditionsTest, AMarriedBuilderPaysTheExactCostAndTheSpouseGetsTheAdditionAndOneMail) {
  struct Case {
    char key;
    int32_t cost;
    uint8_t ResidentRecord::*flag;
    Message mail;
    size_t mail_lines;
    const char* built_line;
  };
  const Case cases[] = {
      {'1', 10000, &ResidentRecord::has_garage, Message::kAddedGarage, 3,
       "Your new garage has been built(due to amazing magical building skills)!\r\n"
       "You may begin using it to park your horse immediately!\r\n<MORE>"},
      {'2', 5000000, &ResidentRecord::has_surveillance, Message::kAddedSurveillance, 4,
       "Your surveillance room has been built(due to amazing magical building\r\n"
       "skills!) You may begin using it to spy on people immediately!\r\n<MORE>"},
      {'3', 20000, &ResidentRecord::has_kids_rooms, Message::kAddedKidsRooms, 3,
       "Your kids rooms have been built(due to amazing magical building skills)!\r\n"
       "You may begin using it to visit your kids immediately!\r\n<MORE>"},
      {'4', 200000, &ResidentRecord::has_pool, Message::kAddedPool, 3,
       "Your new spa has been built(due to amazing magical building skills)!\r\n"
       "You may begin using it to restore your health immediately!\r\n<MORE>"},
      {'5', 150000, &ResidentRecord::has_game_room, Message::kAddedGameRoom, 3,
       "Your new game room has been built(due to amazing magical building skills)!\r\n"
       "You may begin using it to test your skills immediately!\r\n<MORE>"},
      {'6', 175000, &ResidentRecord::has_training_room, Message::kAddedTrainingRoom, 4,
       "Your new training room has been built(due to amazing magical building\r\n"
       "skills)!  You may begin using it to train your skills immediately!\r\n<MORE>"},
      {'7', 500000, &ResidentRecord::has_garden, Message::kAddedGarden, 3,
       "Your new garden has been built(due to amazing magical building skills)!\r\n"
       "You're not quite sure what it is for, but it looks great.\r\n<MORE>"},
      {'8', 10000000, &ResidentRecord::has_security, Message::kAddedSecurity, 4,
       "Your security system has been installed.\r\n<MORE>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key));
    MarryBobAndCarol();
    ChangeBob([&](HostPlayer& bob) { bob.gold = c.cost; });
    std::filesystem::remove(Lord("MAIL2.DAT"));
    MemEnv env(std::string(1, c.key) + "y.r");
    auto game = HouseGame(env);

    AdditionsMenu(*game);

    EXPECT_NE(env.PlainOutput().find("? [N]: Y\r\n" + std::string(c.built_line)), std::string::npos)
        << env.PlainOutput();
    EXPECT_EQ(Host(1).gold, 0);
    EXPECT_EQ(Resident(1).*c.flag, 1);
    EXPECT_EQ(Resident(2).*c.flag, 1);
    EXPECT_EQ(game->resident.*c.flag, 1);
    const std::vector<std::string> lines = MessageLines(c.mail, "Bob");
    EXPECT_EQ(lines.size(), c.mail_lines);
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    EXPECT_EQ(ReadText(Lord("MAIL2.DAT")), expected);
  }
}

TEST_F(AdditionsTest, AnUnmarriedBuilderPaysAtOnceOrIsRefusedWithNothingChanged) {
  constexpr char kBuilt[] = "Y\r\nYour new garage has been built";
  constexpr char kTooPoor[] = "Y\r\nYou do not have that much gold on hand! Try again later!\r\n<MORE>";
  constexpr char kDeclined[] = "N\r\nYou decided you'd rather not right now.\r\n<MORE>";
  struct Case {
    const char* name;
    int32_t gold;
    int32_t gold_on_disk;  // what another node left before the visit reached the garage
    char answer;
    const char* shown;
    int32_t gold_after;
  };
  const Case cases[] = {
      {"exactly the cost", 10000, 10000, 'Y', kBuilt, 0},
      {"one gold short", 9999, 9999, 'y', kTooPoor, 9999},
      {"a trial took the gold meanwhile", 10000, 9000, 'Y', kTooPoor, 9000},
      {"no", 10000, 10000, 'n', kDeclined, 10000},
      {"Enter is no", 10000, 10000, '\r', kDeclined, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BobsHouse();
    ChangeBob([&](HostPlayer& bob) { bob.gold = c.gold; });
    MemEnv env(std::string("1") + c.answer + ".r");
    auto game = HouseGame(env);
    ChangeBob([&](HostPlayer& bob) { bob.gold = c.gold_on_disk; });

    AdditionsMenu(*game);

    EXPECT_NE(env.PlainOutput().find(c.shown), std::string::npos) << env.PlainOutput();
    EXPECT_EQ(Host(1).gold, c.gold_after);
    EXPECT_EQ(game->host.gold, c.gold_after);
    EXPECT_EQ(Resident(1).has_garage, c.shown == kBuilt ? 1 : 0);
    EXPECT_FALSE(AnyMail());
  }
}

TEST_F(AdditionsTest, AnAdditionTheSpouseBuiltWhileTheCallerDecidedIsNotPaidTwice) {
  MarryBobAndCarol();
  ChangeBob([](HostPlayer& bob) { bob.gold = 50000; });
  MemEnv env("1y.r");
  auto game = HouseGame(env);
  env.before_key = [&](int read) {
    if (read != 1) return;  // Carol's build on her node, just before Bob answers
    for (int n : {1, 2}) {
      UpdateRecord<ResidentRecord>(env, Module("wplayer.dat"), n, true,
                                   [](ResidentRecord& r) { r.has_garage = 1; });
    }
  };

  AdditionsMenu(*game);

  EXPECT_NE(env.PlainOutput().find("Y\r\nYour spouse has just had it built, so you keep your gold.\r\n<MORE>"),
            std::string::npos);
  EXPECT_EQ(Host(1).gold, 50000);
  EXPECT_EQ(game->resident.has_garage, 1);
  EXPECT_FALSE(AnyMail());
}

TEST_F(AdditionsTest, TheGarageMovesTheHorseOnDiskOrSaysWhyNot) {
  struct Case {
    int16_t horse;
    uint8_t parked;
    std::string keys;
    const char* shown;
    int16_t horse_after;
    uint8_t parked_after;
  };
  const Case cases[] = {
      {1, 0, "y", "Park your horse in the garage? [Y]: Y\r\n"
                  "You store your horse in the garage. You can come back for him later.\r\n<MORE>", 0, 1},
      {1, 0, "n", "Park your horse in the garage? [Y]: N\r\nYou continue about your business.\r\n<MORE>", 1, 0},
      {1, 1, "", "You realize how lucky you are to be able to afford two horses.\r\n<MORE>", 1, 1},
      {0, 1, "\r", "Remove the horse from the garage? [Y]: Y\r\n"
                   "You hop aboard your horse and ride out.\r\n<MORE>", 1, 0},
      {0, 1, "N", "Remove the horse from the garage? [Y]: N\r\nYou continue about your business.\r\n<MORE>", 0, 1},
      {0, 0, "", "You stare longingly at your empty garage and wish you had a horse.\r\n<MORE>", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    BobsHouse([&](ResidentRecord& r) {
      r.has_garage = 1;
      r.horse_in_garage = c.parked;
    });
    ChangeBob([&](HostPlayer& bob) { bob.horse = c.horse; });
    MemEnv env("1" + c.keys + ".r");
    auto game = HouseGame(env);

    AdditionsMenu(*game);

    EXPECT_NE(env.PlainOutput().find("[R]: 1\r\n\r\n" + std::string(c.shown)), std::string::npos)
        << env.PlainOutput();
    EXPECT_EQ(Host(1).horse, c.horse_after);  // on disk at once: a kill cannot double the horse
    EXPECT_EQ(Resident(1).horse_in_garage, c.parked_after);
    EXPECT_EQ(game->host.horse, c.horse_after);
  }
}

TEST_F(AdditionsTest, KidsRoomsAndThePoolCostAFightAndRefuseWithoutOne) {
  struct Case {
    char key;
    int16_t kids;
    int16_t fights;
    const char* shown;
    int16_t fights_after;
    uint8_t spirits_after;
    int16_t hit_points_after;
  };
  const Case cases[] = {
      {'3', 2, 0, "You're too tired to play with the kids now.\r\n<MORE>", 0, 1, 10},
      {'3', 2, 1,
       "You enter your kids' room and are immediately swept by joy.\r\n"
       "You feel very elated! (your spirits are high!, though the time\r\n"
       "spent with the kiddies causes you to miss a forest fight.\r\n<MORE>",
       0, 0, 10},
      {'3', 0, 4,
       "You enter the kids room and sigh, wishing you had some kids to put in\r\n"
       "it.  You head back to the house.\r\n<MORE>",
       4, 1, 10},
      {'4', 0, 0, "You are too tired to use the pool and sauna today.\r\n<MORE>", 0, 1, 10},
      {'4', 0, 1,
       "You slip into the pool to take a nice refreshing dip.  Afterwards you head\r\n"
       "to the sauna for a bit to sweat off a few pounds.  After a few hours you\r\n"
       "head back to the house refreshed.  (Hit points refilled, however the time\r\n"
       "spent at the pool cost you a forest fight)\r\n<MORE>",
       0, 1, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    BobsHouse([](ResidentRecord& r) { r.has_kids_rooms = r.has_pool = 1; });
    ChangeBob([&](HostPlayer& bob) {
      bob.kids = c.kids;
      bob.forest_fights = c.fights;
      bob.spirits = 1;
      bob.hit_points = 10;
    });
    MemEnv env(std::string(1, c.key) + ".r");
    auto game = HouseGame(env);

    AdditionsMenu(*game);

    EXPECT_NE(env.PlainOutput().find("\r\n\r\n" + std::string(c.shown)), std::string::npos)
        << env.PlainOutput();
    EXPECT_EQ(game->host.forest_fights, c.fights_after);
    EXPECT_EQ(game->host.spirits, c.spirits_after);
    EXPECT_EQ(game->host.hit_points, c.hit_points_after);
  }
}

TEST_F(AdditionsTest, TheGameRoomGivesItsUsePointsOnceADayWithinAByte) {
  struct Case {
    uint8_t player_class;
    uint8_t death_knight, mystical, thieving;  // the use points after
  };
  const Case cases[] = {{1, 255, 3, 9}, {2, 254, 5, 9}, {3, 254, 3, 11}, {0, 254, 3, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.player_class});
    BobsHouse([](ResidentRecord& r) { r.has_game_room = 1; });
    ChangeBob([&](HostPlayer& bob) {
      bob.player_class = c.player_class;
      bob.death_knight_uses = 254;
      bob.mystical_uses = 3;
      bob.thieving_uses = 9;
    });
    MemEnv env("5.5.r");
    auto game = HouseGame(env);

    AdditionsMenu(*game);

    const std::string out = env.PlainOutput();
    EXPECT_NE(out.find("You head up to your game room for a rousing match of foosball with\r\n"
                       "your imaginary friend.  He beats you the first two games but you manage\r\n"
                       "to catch him the last three and pull off the best of 5 match.  You feel so\r\n"
                       "invigorated with success! (You gain two use points!\r\n<MORE>"),
              std::string::npos);
    EXPECT_NE(out.find("You've already played with your imaginary friend for enough today.\r\n<MORE>"),
              std::string::npos);
    EXPECT_EQ(game->resident.game_room_used, 1);
    EXPECT_EQ(game->host.death_knight_uses, c.death_knight);
    EXPECT_EQ(game->host.mystical_uses, c.mystical);
    EXPECT_EQ(game->host.thieving_uses, c.thieving);
  }
}

TEST_F(AdditionsTest, TheTrainingRoomReopensOnlyAfterSixRefusalsAndADayChange) {
  constexpr char kTrained[] = "invigorated with success! (You gain one skill point!\r\n<MORE>";
  constexpr char kRefused[] = "You've already sparred with your imaginary friend for enough this week.\r\n<MORE>";
  auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  // Visits of the training room in one run, then the next start's day change.
  auto visits = [&](int n) {
    MemEnv env(Repeated("6.", n) + "r");
    auto game = HouseGame(env);
    AdditionsMenu(*game);
    StoreCallerResident(*game);
    StoreCallerHost(*game);
    return env.PlainOutput();
  };
  auto day_change = [&] {
    MemEnv env;
    auto game = LoadedGame(env);
    std::vector<ThugMail> mails;
    WalkResidents(*game, &mails);
  };

  BobsHouse([](ResidentRecord& r) { r.has_training_room = 1; });
  ChangeBob([](HostPlayer& bob) {
    bob.player_class = 3;
    bob.thieving_skill = 5;
  });
  {
    SCOPED_TRACE("a use and five refusals");
    const std::string out = visits(6);
    EXPECT_EQ(count(out, kTrained), 1);
    EXPECT_EQ(count(out, kRefused), 5);
    EXPECT_EQ(Resident(1).training_count, 6);
    EXPECT_EQ(Host(1).thieving_skill, 6);
  }
  day_change();
  {
    SCOPED_TRACE("still closed after a day change: a sixth refusal");
    EXPECT_EQ(Resident(1).training_count, 6);
    const std::string out = visits(1);
    EXPECT_EQ(count(out, kRefused), 1);
    EXPECT_EQ(Resident(1).training_count, 7);
  }
  day_change();
  {
    SCOPED_TRACE("open again");
    EXPECT_EQ(Resident(1).training_count, 0);
    const std::string out = visits(1);
    EXPECT_EQ(count(out, kTrained), 1);
    EXPECT_EQ(Resident(1).training_count, 1);
    EXPECT_EQ(Host(1).thieving_skill, 7);
  }

  struct Case {
    uint8_t player_class;
    uint8_t skill_before;
    uint8_t death_knight, mystical, thieving;  // the skill points after
  };
  const Case cases[] = {{1, 255, 255, 255, 255}, {2, 40, 40, 41, 40}, {0, 40, 40, 40, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.player_class});
    BobsHouse([](ResidentRecord& r) { r.has_training_room = 1; });
    ChangeBob([&](HostPlayer& bob) {
      bob.player_class = c.player_class;
      bob.death_knight_skill = bob.mystical_skill = bob.thieving_skill = c.skill_before;
    });
    EXPECT_EQ(count(visits(1), kTrained), 1);
    EXPECT_EQ(Resident(1).training_count, 1);  // the allowance is used whatever the class
    const HostPlayer bob = Host(1);
    EXPECT_EQ(bob.death_knight_skill, c.death_knight);
    EXPECT_EQ(bob.mystical_skill, c.mystical);
    EXPECT_EQ(bob.thieving_skill, c.thieving);
  }
}

TEST_F(AdditionsTest, TheGardensGainScalesWithTheLevelAndStopsAtTheFieldsEnd) {
  struct Case {
    int16_t level;
    int roll;  // 1..100
    int kind;  // 1..6, 0 = not drawn
    const char* shown;
    // The six fields after: hit points, strength, experience, defense, charm, forest fights.
    int16_t hp;
    int16_t strength;
    int32_t experience;
    int16_t defense;
    int16_t charm;
    int16_t fights;
  };
  const Case cases[] = {
      {12, 49, 0, "unaffected.\r\nYou shrug it off and go back to your house.", 10, 20, 100, 30, 40, 5},
      {12, 50, 1, "Strangely refreshed.\r\n(your hitpoints are restored.)", 50, 20, 100, 30, 40, 5},
      {12, 100, 2, "quite stronger!\r\n(your strength is raised by 12.)", 10, 32, 100, 30, 40, 5},
      {12, 77, 3, "a lot wiser!\r\n(your experience is raised by 120.)", 10, 20, 220, 30, 40, 5},
      {12, 77, 4, "defensively inclined.\r\n(your defense is raised by 12.)", 10, 20, 100, 42, 40, 5},
      {12, 77, 5, "better looking!\r\n(your charm is raised by 12.)", 10, 20, 100, 30, 52, 5},
      {12, 77, 6, "more staminatious(err... yeah)!\r\n(your fights left are raised by 6.)", 10, 20, 100, 30,
       40, 11},
      {3, 77, 6, "(your fights left are raised by 2.)", 10, 20, 100, 30, 40, 7},
      {1, 77, 6, "(your fights left are raised by 1.)", 10, 20, 100, 30, 40, 6},
      {0, 77, 6, "(your fights left are raised by 1.)", 10, 20, 100, 30, 40, 6},
      {0, 77, 2, "(your strength is raised by 0.)", 10, 20, 100, 30, 40, 5},
      {40, 77, 6, "(your fights left are raised by 10.)", 10, 20, 100, 30, 40, 15},
      {32760, 77, 5, "(your charm is raised by 32760.)", 10, 20, 100, 30, 32767, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    BobsHouse([&](ResidentRecord& r) {
      r.has_garden = 1;
      r.host_level = c.level;
    });
    ChangeBob([](HostPlayer& bob) {
      bob.hit_points = 10;
      bob.strength = 20;
      bob.experience = 100;
      bob.defense = 30;
      bob.charm = 40;
      bob.forest_fights = 5;
    });
    std::vector<int> draws = {c.roll - 1};
    if (c.kind != 0) draws.push_back(c.kind - 1);
    DrawnEnv env("7.r", draws);
    auto game = HouseGame(env);

    AdditionsMenu(*game);

    EXPECT_NE(env.PlainOutput().find("You enter your garden and savor in the magic that is the garden.\r\n"
                                     "Suddenly you start feeling.......\r\n"),
              std::string::npos);
    EXPECT_NE(env.PlainOutput().find(std::string(c.shown) + "\r\n<MORE>"), std::string::npos)
        << env.PlainOutput();
    EXPECT_EQ(env.drawn, draws.size());
    const HostPlayer& bob = game->host;
    EXPECT_EQ(bob.hit_points, c.hp);
    EXPECT_EQ(bob.strength, c.strength);
    EXPECT_EQ(bob.experience, c.experience);
    EXPECT_EQ(bob.defense, c.defense);
    EXPECT_EQ(bob.charm, c.charm);
    EXPECT_EQ(bob.forest_fights, c.fights);
  }
}

TEST_F(AdditionsTest, TheGardenOnceADayDrawsNothingTheSecondTime) {
  BobsHouse([](ResidentRecord& r) { r.has_garden = 1; });
  DrawnEnv env("7.7.r", {0});
  auto game = HouseGame(env);
  const int64_t start = env.millis;

  AdditionsMenu(*game);

  EXPECT_EQ(env.drawn, 1u);
  EXPECT_EQ(env.sleeps, 5);  // the five dots, 500 ms apart
  EXPECT_EQ(env.millis - start, 2500);
  EXPECT_NE(env.PlainOutput().find("[R]: 7\r\n\r\nYou've spent enough time in your garden today.\r\n<MORE>"),
            std::string::npos);
  EXPECT_EQ(game->resident.garden_used, 1);
}

TEST_F(AdditionsTest, TheSurveillanceRoomSpendsAFightPerReportAndRefusesWithoutOne) {
  constexpr char kTired[] = "You're too tired to spy on anyone now.\r\n<MORE>";
  struct Case {
    const char* name;
    int16_t fights;
    std::string keys;  // after the 2 that enters the room
    const char* shown;
    int16_t fights_after;
  };
  const Case cases[] = {
      {"own stats at 0 fights", 0, "Y..R.r",
       "You take a moment to refresh yourself on your statistics.\r\n<MORE>", 0},
      {"S at 0 fights", 0, "S.R.r", kTired, 0},
      {"L at 0 fights", 0, "L.R.r", kTired, 0},
      {"V at 0 fights", 0, "v.R.r", kTired, 0},
      {"L", 2, "l..R.r",
       "You turn on your fancy equipment to find out just what Welkmore is made of.\r\n<MORE>", 1},
      {"V", 1, "V..R.r",
       "You turn on your fancy equipment to find out just what LORD\r\nVillage is made of.\r\n<MORE>", 0},
      {"S", 2, "SCar\ry..R.r",
       "Enter Player's Name: Car\r\nCarol? [N]: Y\r\n\r\n"
       "The machines hum and then produce a slip of paper with the person's stats\r\non it.\r\n<MORE>",
       1},
      {"S finding nobody goes back downstairs", 2, "SZed\r.r",
       "You can't remember who it was you wanted to spy on.  You turn off your\r\n"
       "machines and go back downstairs.\r\n<MORE>\b\b\b\b\b\b\r\n\r\n\r\n  Additions\r\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BobsHouse([](ResidentRecord& r) { r.has_surveillance = 1; });
    ChangeBob([&](HostPlayer& bob) { bob.forest_fights = c.fights; });
    MemEnv env("2" + c.keys);
    auto game = HouseGame(env);

    AdditionsMenu(*game);

    const std::string out = env.PlainOutput();
    EXPECT_TRUE(env.keys.empty());
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_EQ(game->host.forest_fights, c.fights_after);
    if (c.shown == kTired) {
      EXPECT_EQ(out.find("Statistics"), std::string::npos);
    }
  }
}

TEST_F(AdditionsTest, TheSecuritySystemAndTheManual) {
  BobsHouse([](ResidentRecord& r) { r.has_security = 1; });
  MemEnv env("8.p..r");
  auto game = HouseGame(env);

  AdditionsMenu(*game);

  const std::string out = env.PlainOutput();
  EXPECT_NE(out.find("There is no use accessing this again, you cannot deinstall a security\r\n"
                     "system and yours is already installed!\r\n<MORE>"),
            std::string::npos);
  // Each section: its heading, then prose up to its price.
  const char* sections[][2] = {
      {"\nAdditions Manual\r\n", ""},
      {"Garage --\r\nStore your horse here.", "A new Garage costs only 10,000 gold!\r\n"},
      {"Surveillance Room --\r\nSpy on all", "For only 5,000,000 gold you can!\r\n"},
      {"Kids Rooms --\r\nThe kids", "but for just 20,000 gold it'swell worth it.\r\n"},
      {"Pool and Sauna --\r\nAfter a hard", "well worth your 200,000 gold investment!\r\n<MORE>"},
      {"\nAdditions Manual -- Page 2\r\n", ""},
      {"Game Room --\r\nTake some", "Just 150,000 gold gets you your very own game room!\r\n"},
      {"Training Room --\r\nSpend some", "in front of your friends.  175,000 gold.\r\n"},
      {"Garden --\r\nThey say", "and only costs 500,000 gold.\r\n"},
      {"Security System --\r\nTired of", "for only 10,000,000 gold to prevent\r\n"},
  };
  size_t at = 0;
  for (const auto& section : sections) {
    SCOPED_TRACE(section[0]);
    at = out.find(section[0], at);
    ASSERT_NE(at, std::string::npos);
    const size_t price = out.find(section[1], at);
    ASSERT_NE(price, std::string::npos);
    const std::string prose = out.substr(at, price - at);
    const size_t lines = static_cast<size_t>(std::count(prose.begin(), prose.end(), '\n'));
    if (*section[1] != '\0') {
      EXPECT_TRUE(lines >= 1 && lines <= 3) << prose;
    }
    at = price;
  }
}

}  // namespace
}  // namespace welk
