// The Church of the Warrior: the priest's divorce, the pew, the confessional
// and the way behind the altar to the dark area.
#include "town/church.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/mail.h"
#include "kit/text.h"
#include "town/dark_area.h"
#include "game/screen.h"
#include "game/town_records.h"

namespace welk {
namespace {

constexpr int32_t kDivorceFee = 1000000;

// The word that makes the priest tell his tale, one letter at a time so no
// string of it stands in the program.
constexpr char kTaleLetter1 = 'O';
constexpr char kTaleLetter2 = 'W';
constexpr char kTaleLetter3 = 'L';

// What the church does after a choice.
enum class Next { kChurchMenu, kMainStreet };

void ShowChurchMenu(Env& env) {
  ShowHeader(env, "  `$Church of the Warrior");
  KitWriteLine(env);
  WriteColourLine(env, "  `2You enter a decently sized church on the south end of mainstreet.");
  WriteColourLine(env, "  `2Immediately upon entering you notice several lines of pews and an alter");
  WriteColourLine(env, "  `2upon a raised dias.  On the side you see a line of confessionals and behind");
  WriteColourLine(env, "  `2the alter you notice a dark area.  On the opposite side of the confess-");
  WriteColourLine(env, "  `2ionals there is the priest's office.");
  KitWriteLine(env);
  WriteColourLine(env, "  `0(`2P`0)`2riest's Office         `0(`2C`0)`2onfessional");
  WriteColourLine(env, "  `0(`2S`0)`2it at a pew            `0(`2I`0)`2nvestigate the Dark Area");
  WriteColourLine(env, "  `0(`4R`0)`2eturn to MainStreet");
  KitWriteLine(env);
}

// A stat raised by `by`, kept within its field.
void Raise(int16_t& stat, int64_t by) { stat = Clamped<int16_t>(stat + by); }
void Raise(int32_t& stat, int64_t by) { stat = Clamped<int32_t>(stat + by); }

// The divorce: the fee is paid and both marriages end in one move of
// player.dat, on the records as they are now (the spouse may have divorced
// the caller on another node meanwhile).
void Divorce(Game& game) {
  Env& env = game.env;
  WriteColourLine(env, "`%\"`$Very well my child, but the service is not free.  I require 1,000,000");
  WriteColourLine(env, "gold to 'legally' divorce you and your spouse.  Do you wish to continue?`%\"");
  if (AskKey(env, "`2[`5N`2]:`% ", "Y", 'N') == 'N') {
    WriteColourLine(env, "`%\"`$That is your decision to make.  I am glad you have made it.  Good morrow.`%\"");
    MorePause(env);
    return;
  }
  enum class Outcome { kNoGold, kNotMarried, kDivorced } outcome = Outcome::kNoGold;
  int16_t former = -1;
  const int16_t caller = game.player_number;
  ChangeTownRecords(game, TownFiles::kHost, WriteFirst::kHost, [&](TownRecords& records) {
    HostPlayer& me = records.CallerHost();
    if (me.gold < kDivorceFee) return false;
    // Only a player other than the caller is a spouse the priest can part
    // from; LORD's own character shows as -1, and a number past player.dat's
    // end (LORD was reset) or on an empty slot names nobody either.
    const int16_t spouse = me.married_to;
    HostPlayer* other = spouse == caller ? nullptr : records.HostIfThere(spouse);
    if (other == nullptr) {
      outcome = Outcome::kNotMarried;  // the fee is given straight back
      return false;
    }
    me.gold -= kDivorceFee;
    me.married_to = -1;
    other->married_to = -1;
    other->charm = 1;
    former = spouse;
    outcome = Outcome::kDivorced;
    return true;
  });
  if (outcome == Outcome::kNoGold) {
    WriteColourLine(env, "`%\"`$You do not have enough gold! Go away!");
    MorePause(env);
    return;
  }
  WriteColourLine(env, "`%\"`$That is your decision to make.  Let me change the records.`%\"");
  WriteColourLine(env, "`2The old man scurries off to make the changes");
  game.resident.seen_priest = 1;
  if (outcome == Outcome::kNotMarried) {
    WriteColourLine(env, "`%\"`$I'm sorry, but you're obviously not married.  Why did you want to");
    WriteColourLine(env, "get divorced?  Being the nice guy I am you may have all of your gold back.");
    MorePause(env);
    return;
  }
  SendMessage(env, former, Message::kDivorce, game.host.name);
  WriteColourLine(env, "`2Thanking the priest you head back to the main Church");
  MorePause(env);
}

// The priest's tale for those who know the word (cheats only).
Next HiddenTale(Game& game) {
  Env& env = game.env;
  if (game.config.cheats_on == 0) return Next::kChurchMenu;
  const char second = UpperKey(env.KitReadKey());
  const char third = UpperKey(env.KitReadKey());
  if (second != kTaleLetter2 || third != kTaleLetter3) return Next::kChurchMenu;
  WriteColourLine(env, "`%\"`0You still believe in the ways of the gods?  Praise be!  There are few");
  WriteColourLine(env, "that still do.  The god of most warriors is Jennie, I don't understand why.");
  WriteColourLine(env, "I prefer the god of knowledge.  Let me tell you about him.`%\"");
  KitWriteLine(env);
  if (AskKey(env, "`2Let him speak? [`5Y`2]:`% ", "N", 'Y') == 'N') {
    WriteColourLine(env, "`%\"`0Very well my son.  I will be seeing you.`%\" `2The priest fades into the");
    WriteColourLine(env, "shadows.");
    game.resident.seen_priest = 1;
    MorePause(env);
    return Next::kMainStreet;
  }
  WriteColourLine(env, "`2His face brightens and he delves into a tale of knowledge and wizardry.");
  const int64_t gain = 50 * static_cast<int64_t>(game.host.level);
  WriteColourLine(env, "You gain " + Num(gain) + " experience!");
  Raise(game.host.experience, gain);
  MorePause(env);
  return Next::kMainStreet;
}

Next PriestsOffice(Game& game) {
  Env& env = game.env;
  if (game.resident.seen_priest != 0) {
    WriteColourLine(env, "`2You have already talked with the priest today.  Try again tomorrow.");
    MorePause(env);
    return Next::kChurchMenu;
  }
  ShowHeader(env, "`$The Priest");
  WriteColourLine(env, "`%\"`$Hello my child.  I see you seek the ways of the Lord.  Ask and you shall");
  WriteColourLine(env, "recieve...`%\"");
  KitWriteLine(env);
  WriteColourLine(env, "  `0(`2D`0)`2ivorce Your Spouse");
  WriteColourLine(env, "  `0(`2S`0)`2eek spiritual Cleansing");
  WriteColourLine(env, "  `0(`4R`0)`2eturn to Town...");
  KitWriteLine(env);
  const char accepted[] = {'D', 'S', kTaleLetter1, '\0'};
  switch (AskKey(env, "`2What is your wish? [`5R`2]:`% ", accepted, 'R')) {
    case 'D':
      Divorce(game);
      return Next::kChurchMenu;
    case 'S':
      game.resident.seen_priest = 1;
      WriteColourLine(env, "`%\"`$Spiritual healing? OH! Do you think I am a real priest? <laugh>");
      WriteColourLine(env, "I am far removed from the normal powers of a priest of God, my child.");
      WriteColourLine(env, "I have gone the wrong road.  Hopefully for you, you will not waver.");
      MorePause(env);
      return Next::kChurchMenu;
    case kTaleLetter1:
      return HiddenTale(game);
    default:
      return Next::kMainStreet;
  }
}

// The pew and the confessional: once a day each, a wait of six dots, then a
// draw of 50 gives nothing and any other one of three rewards the size of
// the caller's level.
struct Seat {
  uint8_t ResidentRecord::*done_today;
  std::string_view already_done;
  std::string_view sitting_down;  // a line
  std::string_view waiting;       // a text, the dots follow
  std::string_view nothing;       // two lines
  std::string_view still_the_same;
  void (*reward)(Env& env, HostPlayer& me, int16_t level, int which);  // which: 1..3
};

void PewReward(Env& env, HostPlayer& me, int16_t level, int which) {
  switch (which) {
    case 1:
      WriteColourLine(env, "`2defensive power");
      WriteColourLine(env, "`2(your defense is raised by `0" + Num(level) + "`2.)");
      Raise(me.defense, level);
      break;
    case 2:
      WriteColourLine(env, "`2better looks!");
      WriteColourLine(env, "`2(your charm is raised by `0" + Num(level) + "`2.)");
      Raise(me.charm, level);
      break;
    default: {
      WriteColourLine(env, "`2more stamina!");
      // Half the level, halves rounded up, and never less than 1 or more than 10.
      const int fights = std::clamp((level + 1) / 2, 1, 10);
      WriteColourLine(env, "`2(your fights left are raised by `0" + Num(fights) + "`2.)");
      Raise(me.forest_fights, fights);
      break;
    }
  }
}

void ConfessionReward(Env& env, HostPlayer& me, int16_t level, int which) {
  switch (which) {
    case 1:
      WriteColourLine(env, "`2Strangely refreshed.");
      WriteColourLine(env, "`2(your hitpoints are restored.)");
      me.hit_points = me.hit_max;
      break;
    case 2:
      WriteColourLine(env, "`2quite stronger!");
      WriteColourLine(env, "`2(your strength is raised by `0" + Num(level) + "`2.)");
      Raise(me.strength, level);
      break;
    default: {
      WriteColourLine(env, "`2a lot wiser!");
      const int64_t wisdom = 10 * static_cast<int64_t>(level);
      WriteColourLine(env, "`2(your experience is raised by `0" + Num(wisdom) + "`2.)");
      Raise(me.experience, wisdom);
      break;
    }
  }
}

constexpr Seat kPew = {
    &ResidentRecord::prayed,
    "`2You have already tried to pray today, come back tomorrow.",
    "`2You have a seat at one of the pews and pray and pray with all your",
    "heart.  The Gods reward you with.",
    "`2nothing!",
    "`2You are still as miserably useless as you were before.",
    PewReward,
};

constexpr Seat kConfessional = {
    &ResidentRecord::confessed,
    "`2You have already made a confession today, come back tomorrow.",
    "`2You enter the dimly lit confessional and pour forth your sins to the",
    "priest inside.  You come away feeling.",
    "`2unaffected.",
    "`2You are still as miserably sinful as you were before.",
    ConfessionReward,
};

void TakeASeat(Game& game, const Seat& seat) {
  Env& env = game.env;
  if (game.resident.*seat.done_today != 0) {
    WriteColourLine(env, seat.already_done);
    MorePause(env);
    return;
  }
  game.resident.*seat.done_today = 1;
  WriteColourLine(env, seat.sitting_down);
  WriteColour(env, seat.waiting);
  for (int i = 0; i < 5; ++i) {
    env.SleepMillis(500);
    WriteColour(env, ".");
  }
  WriteColourLine(env, ".");
  if (env.Random(50) + 1 == 50) {
    WriteColourLine(env, seat.nothing);
    WriteColourLine(env, seat.still_the_same);
  } else {
    seat.reward(env, game.host, game.resident.host_level, env.Random(3) + 1);
  }
  MorePause(env);
}

}  // namespace

void ChurchOfTheWarrior(Game& game) {
  Env& env = game.env;
  for (;;) {
    ShowChurchMenu(env);
    const char choice = AskKey(env, "  `2What do you wish to do? [`5R`2]:`% ", "PCSI", 'R');
    KitWriteLine(env);
    switch (choice) {
      case 'P':
        if (PriestsOffice(game) == Next::kMainStreet) return;
        break;
      case 'C':
        TakeASeat(game, kConfessional);
        break;
      case 'S':
        TakeASeat(game, kPew);
        break;
      case 'I':
        DarkArea(game);
        break;
      default:
        WriteColourLine(env, "  `2You decide you've had enough spiritual influence for one day and head");
        WriteColourLine(env, "  `2back to MainStreet.");
        MorePause(env);
        return;
    }
  }
}

}  // namespace welk
