// The additions menu: building each of the eight additions and using the
// ones built.
#include "town/additions.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "store/mail.h"
#include "kit/text.h"
#include "game/addition_kinds.h"
#include "game/screen.h"
#include "game/shared_house.h"
#include "town/statistics_shop.h"
#include "game/tables.h"
#include "game/town_records.h"

namespace welk {
namespace {

// These are declared ahead because kAdditions stores their addresses, while their bodies further
// down need helpers defined after the table. AccessAddition calls one only once it has found the
// built flag set, so none of them checks that flag itself.
void UseGarage(Game& game);
void UseSurveillance(Game& game);
void UseKidsRooms(Game& game);
void UsePool(Game& game);
void UseGameRoom(Game& game);
void UseTrainingRoom(Game& game);
void UseGarden(Game& game);
void UseSecurity(Game& game);

// One addition: how it is listed, offered, paid for, announced to the
// spouse, greeted when built and used afterwards. Empty lines of the arrays
// are not written.
struct Addition {
  // A reference, so a row shares the entry in kAdditionKinds instead of copying it. Its `built`
  // and `allowed` are pointers to members, applied with `.*` to the resident record and to the
  // house, which lets one piece of code serve all rows.
  const AdditionKind& kind;  // its flags and its price
  std::string_view menu_line;
  // A row that gives one string leaves the second view empty, and WriteLines skips it.
  std::array<std::string_view, 2> offer;
  // Kept per row because the surveillance room's offer sentence runs on into its prompt; the other
  // rows share kWouldYou.
  std::string_view prompt;
  Message announcement;
  std::array<std::string_view, 2> success;
  void (*use)(Game&);
};

// The N shown in brackets has to agree with the 'N' that Build passes to AskKey.
constexpr std::string_view kWouldYou = "`2Would you like to? [`5N`2]: `%";

// Keys 1 to 8, in menu order.
const Addition kAdditions[] = {
    {kAdditionKinds[0], "  `0(`21`0) `2Garage",
     {"`2You have not yet built your Garage.  It costs `$10,000 `2gold to do so."}, kWouldYou,
     Message::kAddedGarage,
     {"`2Your new garage has been built(due to amazing magical building skills)!",
      "`2You may begin using it to park your horse immediately!"},
     UseGarage},
    {kAdditionKinds[1],
     "  `0(`22`0) `2Surveillance Room",
     {"`2You have not yet built the surveillance room.  It costs `$5,000,000 `2gold"},
     "to do so.  Would you like to? [`5N`2]: `%", Message::kAddedSurveillance,
     {"`2Your surveillance room has been built(due to amazing magical building",
      "skills!) You may begin using it to spy on people immediately!"},
     UseSurveillance},
    {kAdditionKinds[2], "  `0(`23`0) `2Kid Rooms",
     {"`2You have not yet built a kids room.  It costs `$20,000 `2gold to do so."}, kWouldYou,
     Message::kAddedKidsRooms,
     {"`2Your kids rooms have been built(due to amazing magical building skills)!",
      "`2You may begin using it to visit your kids immediately!"},
     UseKidsRooms},
    {kAdditionKinds[3], "  `0(`24`0) `2Pool/Sauna",
     {"`2You have not yet built your Spa.  It costs `$200,000 `2gold to do so."}, kWouldYou,
     Message::kAddedPool,
     {"`2Your new spa has been built(due to amazing magical building skills)!",
      "`2You may begin using it to restore your health immediately!"},
     UsePool},
    {kAdditionKinds[4], "  `0(`25`0) `2Game Room",
     {"`2You have not yet built your game room.  It costs `$150,000 `2gold to do so."}, kWouldYou,
     Message::kAddedGameRoom,
     {"`2Your new game room has been built(due to amazing magical building skills)!",
      "`2You may begin using it to test your skills immediately!"},
     UseGameRoom},
    {kAdditionKinds[5],
     "  `0(`26`0) `2Training Room",
     {"`2You have not yet built your training room.  It costs `$175,000 `2gold to do so."},
     kWouldYou, Message::kAddedTrainingRoom,
     {"`2Your new training room has been built(due to amazing magical building",
      "skills)!  You may begin using it to train your skills immediately!"},
     UseTrainingRoom},
    {kAdditionKinds[6], "  `0(`27`0) `2Garden",
     {"`2You have not yet built your garden.  It costs `$500,000 `2gold to do so."}, kWouldYou,
     Message::kAddedGarden,
     {"`2Your new garden has been built(due to amazing magical building skills)!",
      "`2You're not quite sure what it is for, but it looks great."},
     UseGarden},
    {kAdditionKinds[7], "  `0(`28`0) `2Security System",
     {"`2You have not yet installed your security system.", "  It costs `$10,000,000 `2gold to do so."},
     kWouldYou, Message::kAddedSecurity, {"`2Your security system has been installed."}, UseSecurity},
};

void WriteLines(Env& env, const std::array<std::string_view, 2>& lines) {
  for (std::string_view line : lines) {
    if (!line.empty()) WriteColourLine(env, line);
  }
}

// The skill and use points of the caller's class, or nullptr for a class
// LORD does not have.
uint8_t HostPlayer::*ClassSkill(uint8_t player_class) {
  // The result is a pointer to a member, not a value, so AddPoints can both read and write the
  // chosen field. For a class outside 1 to 3 it gets nullptr and changes nothing.
  switch (player_class) {
    case 1: return &HostPlayer::death_knight_skill;
    case 2: return &HostPlayer::mystical_skill;
    case 3: return &HostPlayer::thieving_skill;
    default: return nullptr;
  }
}
// Uses are a separate byte from skill: the game room raises uses, the training room raises skill.
// The class numbers here must stay in step with ClassSkill.
uint8_t HostPlayer::*ClassUses(uint8_t player_class) {
  switch (player_class) {
    case 1: return &HostPlayer::death_knight_uses;
    case 2: return &HostPlayer::mystical_uses;
    case 3: return &HostPlayer::thieving_uses;
    default: return nullptr;
  }
}

// `points` more of a byte, stopping at 255.
void AddPoints(HostPlayer& host, uint8_t HostPlayer::*field, int points) {
  // The null test has to come before the member is applied. The sum is made in 64 bits and then
  // narrowed, so 254 + 2 gives 256 and is held at 255 instead of wrapping to 0.
  if (field != nullptr) host.*field = Clamped<uint8_t>(int64_t{host.*field} + points);
}

// Offers the addition, asks, and then checks and pays inside one ChangeTownRecords call. The
// lambda reports through the captured `outcome`, since its bool alone could not tell a lack of
// gold from a spouse who was quicker.
void Build(Game& game, const Addition& addition) {
  Env& env = game.env;
  WriteLines(env, addition.offer);
  if (AskKey(env, addition.prompt, "Y", 'N') == 'N') {
    WriteColourLine(env, "`2You decided you'd rather not right now.");
    MorePause(env);
    return;
  }
  // The gold pays, so its record is written first; the spouse's copy of the
  // house gets the addition in the same hold.
  enum class Outcome { kBuilt, kTooPoor, kSpouseBuiltIt } outcome = Outcome::kTooPoor;
  // Zero or more is a player who can be written to; a negative number means there is nobody to
  // tell, and the announcement is skipped.
  const int16_t spouse = SpouseNumber(game);
  ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& r) {
    ResidentRecord& home = r.CallerResident();
    HostPlayer& me = r.CallerHost();
    // Tested before the gold, so the caller is not charged for an addition that already stands,
    // and one who is also short of gold still learns the real reason. Both refusals return before
    // any field is assigned.
    if (home.*addition.kind.built) {
      outcome = Outcome::kSpouseBuiltIt;
      return false;
    }
    // `outcome` still holds its starting value kTooPoor here, so nothing needs setting. Gold equal
    // to the cost is enough and leaves 0; testing before subtracting keeps the purse from going
    // below that.
    if (me.gold < addition.kind.cost) return false;
    me.gold -= addition.kind.cost;
    home.*addition.kind.built = 1;
    UpdateSpouseRecord(game, r, AdditionBuilt(addition.kind.built));
    outcome = Outcome::kBuilt;
    return true;
  });
  // Screen output and mail wait until ChangeTownRecords has returned, so neither happens in the
  // middle of the record change.
  switch (outcome) {
    case Outcome::kTooPoor:
      WriteColourLine(env, "`2You do not have that much gold on hand! Try again later!");
      break;
    case Outcome::kSpouseBuiltIt:
      // The spouse built it on another node while the caller was deciding.
      WriteColourLine(env, "`2Your spouse has just had it built, so you keep your gold.");
      break;
    case Outcome::kBuilt:
      // Sent only for kBuilt, so the spouse does not hear of an addition that was refused.
      if (spouse >= 0) SendMessage(env, spouse, addition.announcement, game.host.name);
      WriteLines(env, addition.success);
      break;
  }
  MorePause(env);
}

// Moves the horse into the garage or out of it as one move over both files,
// the side that gives the horse written first, so a kill between the files
// can cost the horse but never leave two. False when the disk no longer
// shows the horse where it was.
bool MoveHorse(Game& game, bool into_garage) {
  // Parking takes the horse from the host record, so that one goes first; riding out takes it from
  // the resident record, so the order flips. A kill after the first write while parking leaves
  // `horse` 0 and `horse_in_garage` still 0: the horse is lost, not doubled.
  return ChangeTownRecords(
      game, TownFiles::kBoth, into_garage ? WriteFirst::kHost : WriteFirst::kResident,
      [&](TownRecords& r) {
        HostPlayer& me = r.CallerHost();
        ResidentRecord& home = r.CallerResident();
        const bool riding = me.horse == 1;
        const bool parked = home.horse_in_garage != 0;
        // Parking goes ahead only when riding with an empty garage, and riding out only when on
        // foot with a horse parked. Two horses or none fail one of the two tests in either
        // direction, and nothing is changed.
        if (riding != into_garage || parked == into_garage) return false;
        me.horse = into_garage ? 0 : 1;
        home.horse_in_garage = into_garage ? 1 : 0;
        return true;
      });
}

void UseGarage(Game& game) {
  Env& env = game.env;
  // Both flags come from the records in memory and only choose the text and the direction.
  // MoveHorse tests them again on the records it is about to change.
  const bool riding = game.host.horse == 1;
  const bool parked = game.resident.horse_in_garage != 0;
  if (riding && parked) {
    WriteColourLine(env, "`2You realize how lucky you are to be able to afford two horses.");
  } else if (!riding && !parked) {
    WriteColourLine(env, "`2You stare longingly at your empty garage and wish you had a horse.");
  } else {
    // Exactly one of the two flags is true here, so `riding` alone gives the direction. Unlike the
    // offer in Build, the default answer is Y.
    const char answer = AskKey(env,
                               riding ? "`2Park your horse in the garage? [`5Y`2]:`% "
                                      : "`2Remove the horse from the garage? [`5Y`2]:`% ",
                               "N", 'Y');
    // `riding` doubles as the `into_garage` argument. It was read before the move, so it still
    // picks the right text afterwards. A move that MoveHorse refuses ends with the same line as an
    // answer of N.
    if (answer == 'Y' && MoveHorse(game, riding)) {
      WriteColourLine(env, riding ? "`2You store your horse in the garage. You can come back for him later."
                                  : "`2You hop aboard your horse and ride out.");
    } else {
      WriteColourLine(env, "`2You continue about your business.");
    }
  }
  MorePause(env);
}

// Spying costs a forest fight; without one left the room refuses.
bool TooTiredToSpy(Game& game) {
  // This only tests and explains; it takes no fight. Each caller subtracts the fight itself once
  // the spying really goes ahead.
  if (game.host.forest_fights >= 1) return false;
  WriteColourLine(game.env, "`2You're too tired to spy on anyone now.");
  MorePause(game.env);
  return true;
}

// Another player's sheet for a forest fight. False when nobody was chosen:
// the caller then leaves the room.
bool SpyOnPlayer(Game& game) {
  Env& env = game.env;
  WriteColourLine(env, "`2You turn on your state of the art equipment to spy on another player.");
  WriteColour(env, "`2Enter Player's Name: `#");
  // The choice comes before the fight is taken, so backing out here costs nothing.
  const int16_t chosen = PickPlayer(game);
  if (chosen < 0) {
    WriteColourLine(env, "`2You can't remember who it was you wanted to spy on.  You turn off your");
    WriteColourLine(env, "machines and go back downstairs.");
    MorePause(env);
    return false;
  }
  KitWriteLine(env);
  WriteColourLine(env, "`2The machines hum and then produce a slip of paper with the person's stats");
  WriteColourLine(env, "on it.");
  MorePause(env);
  // There is no lower limit at this subtraction. It relies on the caller having asked
  // TooTiredToSpy first, which guarantees at least 1 and so a result of 0 or more.
  game.host.forest_fights -= 1;
  ShowPlayerStats(game, chosen);
  return true;
}

// Loops until R is chosen or a player choice is abandoned. Other paths, a refusal for tiredness
// included, come back to the room's menu.
void UseSurveillance(Game& game) {
  Env& env = game.env;
  for (;;) {
    ShowHeader(env, "  `$Surveillance");
    WriteColourLine(env, "`2You enter your surveillance room and begin to feel spy-like. You realize that");
    WriteColourLine(env, "the more time you spend in your room the less you have to spend elsewhere.");
    KitWriteLine(env);
    WriteStatisticsChoices(env);
    WriteColourLine(env, "  `0(`4R`0)`2eturn to Additions");
    KitWriteLine(env);
    switch (AskWish(env)) {
      case 'Y':
        WriteColourLine(env, "`2You take a moment to refresh yourself on your statistics.");
        MorePause(env);
        // The caller's own sheet is free: no tiredness test and no fight taken.
        ShowPlayerStats(game, game.player_number);
        break;
      case 'S':
        // The order matters: a tired caller is refused before being asked for a name and stays in
        // the room, while one who is asked and picks nobody leaves it.
        if (!TooTiredToSpy(game) && !SpyOnPlayer(game)) return;
        break;
      case 'L':
        if (TooTiredToSpy(game)) break;
        WriteColourLine(env, "`2You turn on your fancy equipment to find out just what Welkmore is made of.");
        game.host.forest_fights -= 1;
        MorePause(env);
        ShowWelkmoreStats(game);
        break;
      case 'V':
        if (TooTiredToSpy(game)) break;
        WriteColourLine(env, "`2You turn on your fancy equipment to find out just what LORD");
        WriteColourLine(env, "`2Village is made of.");
        game.host.forest_fights -= 1;
        MorePause(env);
        ShowVillageStats(game);
        break;
      case 'R':
        WriteColourLine(env, "`2You get tired of spying on people and move on with your life.");
        MorePause(env);
        return;
      default:
        break;
    }
  }
}

void UseKidsRooms(Game& game) {
  Env& env = game.env;
  HostPlayer& me = game.host;
  // Children are checked before fights, so a caller with neither gets the text about having no
  // kids. Only the last branch costs a fight.
  if (me.kids <= 0) {
    WriteColourLine(env, "`2You enter the kids room and sigh, wishing you had some kids to put in");
    WriteColourLine(env, "it.  You head back to the house.");
  } else if (me.forest_fights < 1) {
    WriteColourLine(env, "`2You're too tired to play with the kids now.");
  } else {
    WriteColourLine(env, "`2You enter your kids' room and are immediately swept by joy.");
    WriteColourLine(env, "`2You feel very elated! (your spirits are high!, though the time");
    WriteColourLine(env, "spent with the kiddies causes you to miss a forest fight.");
    me.forest_fights -= 1;
    // Zero is the value stored alongside the text that calls the spirits high; it does not mean
    // they are used up.
    me.spirits = 0;
  }
  MorePause(env);
}

void UsePool(Game& game) {
  Env& env = game.env;
  HostPlayer& me = game.host;
  if (me.forest_fights < 1) {
    WriteColourLine(env, "`2You are too tired to use the pool and sauna today.");
  } else {
    me.forest_fights -= 1;
    // Sets the points to the maximum instead of adding to them, so 20 of 50 becomes 50. The fight
    // is spent even when the caller was already at full health.
    me.hit_points = me.hit_max;
    WriteColourLine(env, "`2You slip into the pool to take a nice refreshing dip.  Afterwards you head");
    WriteColourLine(env, "to the sauna for a bit to sweat off a few pounds.  After a few hours you");
    WriteColourLine(env, "head back to the house refreshed.  (Hit points refilled, however the time");
    WriteColourLine(env, "spent at the pool cost you a forest fight)");
  }
  MorePause(env);
}

void UseGameRoom(Game& game) {
  Env& env = game.env;
  if (game.resident.game_room_used) {
    WriteColourLine(env, "`2You've already played with your imaginary friend for enough today.");
    MorePause(env);
    return;
  }
  // Set before the points are given, so the next visit that finds the flag stops above and earns
  // nothing.
  game.resident.game_room_used = 1;
  WriteColourLine(env, "`2You head up to your game room for a rousing match of foosball with");
  WriteColourLine(env, "your imaginary friend.  He beats you the first two games but you manage");
  WriteColourLine(env, "to catch him the last three and pull off the best of 5 match.  You feel so");
  WriteColourLine(env, "invigorated with success! (You gain two use points!");
  MorePause(env);
  AddPoints(game.host, ClassUses(game.host.player_class), 2);
}

// One use, then closed until a day change finds six refusals counted after
// it (training_count above 6). A negative count (an edited record) keeps the
// room shut and silent.
void UseTrainingRoom(Game& game) {
  Env& env = game.env;
  // A reference, so both the first use and the refusals counted below are written straight into
  // the resident record.
  int8_t& count = game.resident.training_count;
  // The first use moves the count from 0 to 1 and each refusal adds one, so six refusals bring it
  // to 7, the first value above 6.
  if (count == 0) {
    count = 1;
    WriteColourLine(env, "`2You head up to your training room for a rousing match to the death with");
    WriteColourLine(env, "your imaginary friend.  He keeps beating you down to the ground, but you do");
    WriteColourLine(env, "not give up and catch him in the end with a good blow.  You feel");
    WriteColourLine(env, "invigorated with success! (You gain one skill point!");
    MorePause(env);
    AddPoints(game.host, ClassSkill(game.host.player_class), 1);
  } else if (count > 0) {
    WriteColourLine(env, "`2You've already sparred with your imaginary friend for enough this week.");
    MorePause(env);
    // Widened before adding so that 127 + 1 is held at 127. Wrapping to a negative value would
    // land in the state where the room neither opens nor answers.
    count = Clamped<int8_t>(int64_t{count} + 1);
  }
}

// Half the level, halves away from zero, held to 1..10.
int16_t GardenFights(int16_t level) {
  // Integer division drops the fraction towards zero, so one is added away from zero first: level
  // 5 gives 6 / 2 = 3, level 4 gives 5 / 2 = 2, and level -3 gives -4 / 2 = -2.
  const int half = level >= 0 ? (level + 1) / 2 : (level - 1) / 2;
  // Level 0 halves to 0 and is raised to 1, as is any negative half. Level 19 gives exactly 10,
  // and level 25 gives 13, which is cut to 10.
  return static_cast<int16_t>(half < 1 ? 1 : half > 10 ? 10 : half);
}

void UseGarden(Game& game) {
  Env& env = game.env;
  if (game.resident.garden_used) {
    WriteColourLine(env, "`2You've spent enough time in your garden today.");
    MorePause(env);
    return;
  }
  // Set before the draw, so a visit that ends unaffected uses up the garden as well.
  game.resident.garden_used = 1;
  WriteColourLine(env, "`2You enter your garden and savor in the magic that is the garden.");
  WriteColour(env, "`2Suddenly you start feeling.");
  // Five waits of 500 ms hold the result back for two and a half seconds.
  for (int i = 0; i < 5; ++i) {
    env.SleepMillis(500);
    WriteColour(env, ".");
  }
  WriteColourLine(env, ".");
  // With draws of 0 to 99, the sum runs from 1 to 100 and 1 to 49 do nothing: 49 chances in 100 of
  // no effect, 51 of one of the six gifts below.
  if (env.Random(100) + 1 < 50) {
    WriteColourLine(env, "`2unaffected.");
    WriteColourLine(env, "`2You shrug it off and go back to your house.");
    MorePause(env);
    return;
  }
  HostPlayer& me = game.host;
  // Held in 64 bits so the sums below cannot overflow before Clamped narrows them to the field. A
  // strength of 32760 at level 12 makes 32772 and is stored as 32767.
  const int64_t level = game.resident.host_level;
  switch (env.Random(6) + 1) {
    case 1:
      me.hit_points = me.hit_max;
      WriteColourLine(env, "`2Strangely refreshed.");
      WriteColourLine(env, "`2(your hitpoints are restored.)");
      break;
    case 2:
      me.strength = Clamped<int16_t>(me.strength + level);
      WriteColourLine(env, "`2quite stronger!");
      WriteColourLine(env, "`2(your strength is raised by `0" + Num(level) + "`2.)");
      break;
    case 3:
      me.experience = Clamped<int32_t>(me.experience + 10 * level);
      WriteColourLine(env, "`2a lot wiser!");
      WriteColourLine(env, "`2(your experience is raised by `0" + Num(10 * level) + "`2.)");
      break;
    case 4:
      me.defense = Clamped<int16_t>(me.defense + level);
      WriteColourLine(env, "`2defensively inclined.");
      WriteColourLine(env, "`2(your defense is raised by `0" + Num(level) + "`2.)");
      break;
    case 5:
      me.charm = Clamped<int16_t>(me.charm + level);
      WriteColourLine(env, "`2better looking!");
      WriteColourLine(env, "`2(your charm is raised by `0" + Num(level) + "`2.)");
      break;
    // Takes the sixth draw. The raise is about half the level instead of the whole of it: level 7
    // adds 4 fights, and no level adds more than 10.
    default: {
      const int16_t fights = GardenFights(game.resident.host_level);
      me.forest_fights = Clamped<int16_t>(int64_t{me.forest_fights} + fights);
      WriteColourLine(env, "`2more staminatious(err... yeah)!");
      WriteColourLine(env, "`2(your fights left are raised by `0" + Num(fights) + "`2.)");
      break;
    }
  }
  MorePause(env);
}

// Changes nothing. The row still needs a handler because AccessAddition calls `use` without
// testing it for null.
void UseSecurity(Game& game) {
  WriteColourLine(game.env, "`2There is no use accessing this again, you cannot deinstall a security");
  WriteColourLine(game.env, "system and yours is already installed!");
  MorePause(game.env);
}

// Sends a digit key to one of three ends: use, offer to build, or nothing. The refresh must come
// first, because both tests and the handlers work from the records in `game`.
void AccessAddition(Game& game, const Addition& addition) {
  // The disk decides what is there: a spouse may have built this addition
  // meanwhile, another node taken a kid.
  RefreshCallerRecords(game, TownFiles::kBoth);
  // Tested before `allowed`; the other way round, an addition that already stands would be offered
  // for sale again.
  if (game.resident.*addition.kind.built) {
    addition.use(game);  // also one the house type no longer allows
  } else if (game.house.*addition.kind.allowed) {
    Build(game, addition);
  }
  // Not allowed and not built: an unlisted key, the menu again.
}

void ShowAdditionsMenu(Game& game) {
  Env& env = game.env;
  ShowHeader(env, "  `$Additions");
  WriteColourLine(env, "  `2The following additions are available for you to access: ");
  KitWriteLine(env);
  for (const Addition& addition : kAdditions) {
    // Rows the house does not allow are left out, but the remaining ones keep their numbers, so
    // the list may have gaps. An addition that is built but no longer allowed is not listed, yet
    // its key still works.
    if (game.house.*addition.kind.allowed) WriteColourLine(env, addition.menu_line);
  }
  WriteColourLine(env, "  `0(`2P`0)`2eruse the Additions Manual");
  WriteColourLine(env, "  `0(`4R`0)`2eturn to Your House");
  KitWriteLine(env);
  WriteColour(env, "  `2Which Addition do you want to access? [`5R`2]:`% ");
}

}  // namespace

// Each pass reads one key, acts on it and starts again, so the menu is drawn afresh after an
// addition or the manual. R is the only way out.
void AdditionsMenu(Game& game) {
  Env& env = game.env;
  for (;;) {
    // Keys typed ahead in a burst would only wipe the menu unseen.
    if (!env.KitBurstWaiting()) ShowAdditionsMenu(game);
    const char key = env.KitReadKey();
    // A string_view leaves out the literal's closing NUL, so a NUL key does not count as an
    // answer, as it would with strchr.
    const bool answer = (key >= '1' && key <= '8') || std::string_view("PpRr").find(key) != std::string_view::npos;
    // A stray key of a burst would only echo a line nobody sees.
    if (!answer && env.KitBurstWaiting()) continue;
    EchoKey(env, UpperKey(key));
    KitWriteLine(env);
    if (key >= '1' && key <= '8') {
      // '1' gives index 0 and '8' gives index 7, so the rows of kAdditions must stay in the order
      // of the numbers in their menu lines, and the range tests must match the number of rows.
      AccessAddition(game, kAdditions[key - '1']);
    } else if (key == 'P' || key == 'p') {
      AdditionsManual(game);
    } else if (key == 'R' || key == 'r') {
      return;
    }
  }
}

}  // namespace welk
