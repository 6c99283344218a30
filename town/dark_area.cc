// The dark area behind the church's altar: a kidnapped child, half of a
// safe's gold, a sleeper thrown out of their house, each sold once a day.
#include "town/dark_area.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "store/mail.h"
#include "kit/text.h"
#include "game/screen.h"
#include "game/tables.h"
#include "game/shared_house.h"
#include "game/town_records.h"

namespace welk {
namespace {

constexpr int32_t kKidnapPrice = 4000000;
constexpr int32_t kKidnapRefund = 2000000;  // kept back when nobody has a child
constexpr int32_t kDisarmPrice = 50000;
constexpr int32_t kSnubPrice = 1000000;
constexpr int32_t kSnubAlarmExtra = 500000;
// What the man keeps of the snub's fee when the alarm stops him: the loss
// his note names, the rest goes back.
constexpr int32_t kSnubDeclinedKept = 100000;
constexpr int32_t kSnubShortKept = 500000;
constexpr int kTheftDraws = 5;

// What the menu does after a choice.
enum class Next { kMenu, kLeave };

// The evidence of a crime on the criminal's own record.
void RecordCrime(const Game& game, ResidentRecord& me, int16_t ResidentRecord::*evidence,
                 int16_t victim) {
  me.*evidence = victim;
  if (game.config.track_crimes != 0) me.crimes = Clamped<int16_t>(me.crimes + 1);
}

// The caller's gold as it is on disk now (a trial on another node may have
// taken it).
int32_t GoldOnHand(Game& game) {
  RefreshCallerRecords(game, TownFiles::kHost);
  return game.host.gold;
}

void ShowDarkArea(Env& env) {
  ShowHeader(env, " `$The Dark Area");
  WriteColourLine(env, "`2Approaching the dark area near the altar you hear a 'click' and are");
  WriteColourLine(env, "immediately sent down a slide that was opened up beneath you.  After");
  WriteColourLine(env, "adjusting to the dark lighting you manage to make out a counter with a");
  WriteColourLine(env, "hooded man behind it.  On a sheet of paper in front of him are these");
  WriteColourLine(env, "options.");
}

void ShowCrimeMenu(Env& env) {
  KitWriteLine(env);
  WriteColourLine(env, "  `0(`2G`0)`2ain some kids                `0(`2S`0)`2teal some gold");
  WriteColourLine(env, "  `0(`2R`0)`2oyally snub a neighbor");
  WriteColourLine(env, "  `0(`4L`0)`2eave this infernal place");
  KitWriteLine(env);
}

// The kidnapping: the price, the victim's lost child and the caller's new
// one are one move of player.dat, with the evidence in wplayer.dat after it.
// The victim is the lowest player number holding children at start-up; a
// victim whose children are gone on disk by now costs nothing.
Next GainSomeKids(Game& game) {
  Env& env = game.env;
  WriteColourLine(env, "`%\"`8Very wise decision.  Well, I happen to be very adapt at catching");
  WriteColourLine(env, "unsuspecting little children.  I'll round one up for you for a mere");
  if (AskKey(env, "4,000,000 gold, what do you say?`%\" `2[`5N`2]:`% ", "Y", 'N') == 'N') {
    WriteColourLine(env, "`%\"`8<shrug> Your choice... see ya 'round...`%\"");
    WriteColourLine(env, "`2He reaches below the counter and pushes a button sending you out into");
    WriteColourLine(env, "the daylight.");
    MorePause(env);
    return Next::kLeave;
  }
  int16_t victim = -1;
  for (int n = 0; n < kMaxPlayers && victim < 0; ++n) {
    if (game.host_table[n].kids > 0) victim = static_cast<int16_t>(n);
  }
  enum class Outcome { kNoGold, kNobody, kNoChildLeft, kTaken } outcome = Outcome::kNoGold;
  ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& records) {
    HostPlayer& me = records.CallerHost();
    if (me.gold < kKidnapPrice) return false;
    if (victim < 0) {
      me.gold -= kKidnapPrice - kKidnapRefund;
      outcome = Outcome::kNobody;
      return true;
    }
    // The caller's own record when it is the caller; gone when LORD was
    // reset since start-up.
    HostPlayer* parent = records.HostIfThere(victim);
    if (parent == nullptr || parent->kids <= 0) {
      outcome = Outcome::kNoChildLeft;
      return false;
    }
    parent->kids -= 1;
    me.kids = Clamped<int16_t>(me.kids + 1);
    me.gold -= kKidnapPrice;
    RecordCrime(game, records.CallerResident(), &ResidentRecord::last_stolen, victim);
    outcome = Outcome::kTaken;
    return true;
  });
  if (outcome == Outcome::kNoGold) {
    WriteColourLine(env, "`%\"`8Hey!  You ain't got that much cash!  Get outta here!`%\"");
    MorePause(env);
    return Next::kMenu;
  }
  WriteColourLine(env, "`%\"`8You got it... be right back...`%\" `2The man heads off towards town...");
  switch (outcome) {
    case Outcome::kNobody:
      WriteColourLine(env, "`%\"`8Sorry, but it appears that this generation isn't as horny as it used to");
      WriteColourLine(env, "be.  No one has any kids!  I'll refund half the money however, because of");
      WriteColourLine(env, "the sporting gentleman I am...`%\"");
      WriteColourLine(env, "`2Thanking the man anyway, you head out the door and find yourself back");
      WriteColourLine(env, "on Main Street.");
      break;
    case Outcome::kNoChildLeft:
      WriteColourLine(env, "`%\"`8Well I'll be...  Somebody beat me to it, there ain't a kid left in that");
      WriteColourLine(env, "house.  Here's all your money back, I only charge for a job done.`%\"");
      WriteColourLine(env, "`2Counting your gold, you head out the door and find yourself back on");
      WriteColourLine(env, "Main Street.");
      break;
    default:
      SendMessage(env, victim, Message::kKidTaken, game.host.name);
      KitWriteLine(env);
      WriteColourLine(env, "`%\"`8Here ya go!  This job is too easy!  Be seeing ya!`%\"");
      WriteColourLine(env, "`2You leave the man and head out the door, finding yourself back on");
      WriteColourLine(env, "Main Street.");
      break;
  }
  MorePause(env);
  return Next::kLeave;
}

// The theft: half of a safe found by five random draws on the start-up table,
// taken from the safe as it is on disk now. The victim's safe (and the
// spouse's copy of a shared house) is written before the caller's bank, so an
// end between the two files never makes gold.
void StealSomeGold(Game& game) {
  Env& env = game.env;
  WriteColourLine(env, "`%\"`0Great!  I won't let you down!`%\"  `2A kid scampers off through the door.");
  WriteColourLine(env, "You decide to wait around to see what transgresses...");
  int16_t victim = -1;
  for (int draw = 0; draw < kTheftDraws && victim < 0; ++draw) {
    const int n = env.Random(kMaxPlayers);
    if (game.resident_table[n].safe_gold > 0) victim = static_cast<int16_t>(n);
  }
  const auto nothing_found = [&] {
    WriteColourLine(env, "`2The kid comes racing back.  `%\"`0Sorry... I couldn't find anything.`%\"");
    MorePause(env);
  };
  const auto too_poor = [&] {
    WriteColourLine(env, "`%\"`@You don't have that much gold, loser!  Go away!`%\"");
    MorePause(env);
  };
  if (victim < 0) return nothing_found();

  const bool alarm = game.resident_table[victim].has_security != 0;
  if (!alarm) {
    WriteColourLine(env, "`%\"`@Hey you!  I found somethin' for ya!  Of course I'm gonna keep");
    WriteColourLine(env, "a bit for myself, but you can have 50%!`%\"");
  } else {
    WriteColourLine(env, "`%\"`@This bozo has a security system!  For 50,000 I'l disarm it.`%\"");
    if (AskKey(env, "`2Do you accept? [`5N`2]:`% ", "Y", 'N') == 'N') {
      WriteColourLine(env, "`%\"`@Your choice.  I'll be seeing you around...`%\"");
      MorePause(env);
      return;
    }
    if (GoldOnHand(game) < kDisarmPrice) return too_poor();
    WriteColourLine(env, "`%\"`@You got it!  I'll be right back...");
    env.SleepMillis(1000);
    WriteColourLine(env, "Ok... here ya go!`%\"");
  }

  enum class Outcome { kNoGold, kEmpty, kStolen } outcome = Outcome::kEmpty;
  ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kResident, [&](TownRecords& records) {
    HostPlayer& me = records.CallerHost();
    if (alarm && me.gold < kDisarmPrice) {
      outcome = Outcome::kNoGold;
      return false;
    }
    ResidentRecord& safe = records.Resident(victim);
    const int32_t found = safe.safe_gold;
    if (found <= 0) return false;  // emptied on another node since start-up
    const int32_t loot = found / 2;  // for an odd safe one piece is lost
    const int32_t lost = found - loot;
    safe.safe_gold = loot;
    // A married victim's house is the couple's: the spouse's copy of the
    // safe loses the same, so the two copies keep agreeing; so does a former
    // spouse's copy still waiting for its forced sale. A resident LORD no
    // longer has a player for (LORD was reset) is married to nobody.
    const HostPlayer* owner = records.HostIfThere(victim);
    int16_t spouse = owner != nullptr ? owner->married_to : -1;
    if (spouse < 0 || spouse >= kMaxPlayers || spouse == victim) spouse = FormerSpouseCopy(records, victim);
    if (spouse >= 0) {
      ResidentRecord& copy = records.Resident(spouse);
      if (copy.owns_house != 0) copy.safe_gold = std::max(0, copy.safe_gold - lost);
    }
    if (alarm) me.gold -= kDisarmPrice;
    me.bank = Clamped<int32_t>(static_cast<int64_t>(me.bank) + loot);
    RecordCrime(game, records.CallerResident(), &ResidentRecord::last_robbed, victim);
    outcome = Outcome::kStolen;
    return true;
  });
  if (outcome == Outcome::kNoGold) return too_poor();
  if (outcome == Outcome::kEmpty) return nothing_found();

  SendMessage(env, victim, Message::kGoldStolen, game.host.name);
  WriteColourLine(env, "`%\"`@My agents have deposited the money in your bank accounts.  You can");
  WriteColourLine(env, "leave now!`%\"");
  WriteColourLine(env, "`2You thank the kid and the mysterious guy behind the counter and head");
  WriteColourLine(env, "out the only visible door.  You find yourself back on mainstreet.");
  MorePause(env);
}

// The snub: the fee and the victim thrown out of the house are one move, the
// fee written first, so an end between the files never snubs for free.
void RoyallySnub(Game& game) {
  Env& env = game.env;
  WriteColourLine(env, "`2The man reaches across the counter and presents a paper to you.  It");
  WriteColourLine(env, "states:");
  WriteColourLine(env, "           `3Name a person staying in their home in Welkmore");
  WriteColourLine(env, "           And  they  will be  staying  there no  longer.  The");
  WriteColourLine(env, "           Service  charge for  this is  1,000,000  gold pieces.");
  KitWriteLine(env);
  WriteColour(env, "`2Enter Player Name: `%");
  const int16_t victim = PickPlayer(game);
  KitWriteLine(env);
  if (victim < 0) {
    WriteColourLine(env, "`2You decide snubbing someone wouldn't be very good right now.  The man");
    WriteColourLine(env, "scowls at you for wasting his time and rudely escorts you outside.");
    MorePause(env);
    return;
  }
  const std::string prompt =
      "  `2Are you sure you wanna snub " + game.host_table[victim].name + "`2? [`5Y`2]: `%";
  if (AskKey(env, prompt, "N", 'Y') == 'N') {
    WriteColourLine(env, "`2The man nods at you and reaches below the counter.  You find");
    WriteColourLine(env, "yourself at Main Street, not quite sure how you got there.");
    MorePause(env);
    return;
  }
  const auto too_poor = [&] {
    WriteColourLine(env, "`2You don't have enough cash on hand!  You lose for today.");
    WriteColourLine(env, "`2The man reaches below the counter and you find yourself back on Main Street.");
    MorePause(env);
  };
  const int32_t gold = GoldOnHand(game);
  if (gold < kSnubPrice) return too_poor();

  int32_t price = kSnubPrice;
  if (game.resident_table[victim].has_security != 0) {
    WriteColourLine(env, "`2The man passes a note to you that reads 'He's got an alarm system. It'll");
    WriteColourLine(env, "cost you 500,000 extra to snub him.");
    if (AskKey(env, "`2Will you pay the extra? [`5Y`2]:`% ", "N", 'Y') == 'N') {
      PayGold(game, kSnubDeclinedKept);
      WriteColourLine(env, "`2The man can do nothing for you.  He however graciously denies taking");
      WriteColourLine(env, "`2your money and therefore you lose out on 100,000 gold.  Slightly pissed");
      WriteColourLine(env, "you stalk out the door and find yourself at Main Street.");
      MorePause(env);
      return;
    }
    if (gold - kSnubPrice < kSnubAlarmExtra) {
      PayGold(game, kSnubShortKept);
      WriteColourLine(env, "`2You don't have that much gold on hand!  You lose today, plus you lose");
      WriteColourLine(env, "the original 500000!  Pissed as hell you stalk out the door and find");
      WriteColourLine(env, "yourself on Main Street.");
      MorePause(env);
      return;
    }
    price += kSnubAlarmExtra;
  }

  const bool snubbed =
      ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& records) {
        HostPlayer& me = records.CallerHost();
        if (me.gold < price) return false;
        me.gold -= price;
        records.Resident(victim).at_home = 0;
        return true;
      });
  if (!snubbed) return too_poor();
  SendMessage(env, victim, Message::kSnubbed, game.host.name);
  WriteColourLine(env, "`2The man nods as the deed is done.  You thank him and head out the door.");
  WriteColourLine(env, "You find yourself back on Main Street.");
  MorePause(env);
}

}  // namespace

void DarkArea(Game& game) {
  Env& env = game.env;
  if (game.resident.visited_dark_area != 0) {
    WriteColourLine(env, "`2You have already gone to the dark area today, come back tomorrow.");
    MorePause(env);
    return;
  }
  game.resident.visited_dark_area = 1;
  ShowDarkArea(env);
  if (game.resident.on_crime_team != 0) {
    WriteColourLine(env, "`%\"`0Hey wait.  You're a member of that law team.  Kindly skedaddle before I");
    WriteColourLine(env, "get really angry.`%\" `2He makes a slight gesture with his hand, causing his");
    WriteColourLine(env, "robes to flicker with fire.  You decide it would be best to leave.");
    MorePause(env);
    return;
  }
  for (;;) {
    ShowCrimeMenu(env);
    const char choice = AskKey(env, "  `2What's your choice? [`5L`2]: `%", "GSR", 'L');
    KitWriteLine(env);
    switch (choice) {
      case 'G':
        if (GainSomeKids(game) == Next::kLeave) return;
        ShowDarkArea(env);
        break;
      case 'S':
        StealSomeGold(game);
        return;
      case 'R':
        RoyallySnub(game);
        return;
      default:
        WriteColourLine(env, "`2You can no longer stand the low lighting and so make your way out the");
        WriteColourLine(env, "only noticeable door.  After exitting you find yourself back on");
        WriteColourLine(env, "Main Street near the church.");
        MorePause(env);
        return;
    }
  }
}

}  // namespace welk
