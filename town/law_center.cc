// The Law Center: reports and trials of crimes against the caller, the
// crime-fighting force and its training, the Most Wanted Poster.
#include "town/law_center.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "store/mail.h"
#include "kit/text.h"
#include "game/screen.h"
#include "game/tables.h"
#include "game/town_records.h"

namespace welk {
namespace {

// The bonus is paid only when the verdict is gold alone. HoldTrial multiplies it by the caller's
// level, so a caller of level 4 is due 2000 gold.
constexpr int kTrialBonusPerLevel = 500;
// HoldTrial measures the room left in the caller's purse against this limit before each addition,
// because the sum must fit a 32-bit gold field.
constexpr int32_t kMaxGold = std::numeric_limits<int32_t>::max();

// What LawCenter does after a report: kMenu draws the menu again, while kLeave ends the visit and
// returns to LawCenter's own caller.
enum class Next { kMenu, kLeave };

// What a report found on the accused's record on disk, and what the trial
// moved.
enum class Verdict { kNoEvidence, kNoChildLeft, kGold, kChild, kGoldAndChild };

// HoldTrial fills this in while it has the records open, and ReportATheft reads it afterwards to
// choose the scene and the mail. The defaults describe a report that found nothing, so a move that
// stops early needs to set no verdict.
struct Trial {
  Verdict verdict = Verdict::kNoEvidence;
  bool child_missing = false;  // kidnapped from the caller, but no child left to give back
  // The gold really paid, after the cut to what the purse can hold. ShowGoldTrial prints this
  // figure, so the text agrees with the move. It stays 0 for every verdict but kGold.
  int32_t bonus = 0;
};

// Draws the menu and reads no key. The letters shown here must stay in step with the key list and
// the switch in LawCenter.
void ShowLawCenter(Game& game) {
  Env& env = game.env;
  ShowHeader(env, "`$The Law Man");
  WriteColourLine(env, "`2As you walk into a large building near the end of the street you are greeted");
  WriteColourLine(env, "by an old man in a reclining chair from behind his desk.  `%\"`0What can I do");
  WriteColourLine(env, "for you, sonny?`%\"");
  KitWriteLine(env);
  WriteColourLine(env, "  `0(`2R`0)`2eport a Theft          `0(`2A`0)`2sk to join the force");
  WriteColourLine(env, "  `0(`2T`0)`2rain Law Skills        `0(`2L`0)`2eave your job");
  WriteColourLine(env, "  `0(`2E`0)`2xamine Most Wanted Poster");
  WriteColourLine(env, "  `0(`%Q`0)`2uit to Street");
  KitWriteLine(env);
}

// Membership is tested first, so a member is never measured again. A newcomer must pass all three
// limits at once, and each is strict: a charm of exactly 50 is refused and 51 is enough. Joining
// sets the flag in the caller's record in memory and writes no file here.
void AskToJoin(Game& game) {
  Env& env = game.env;
  const HostPlayer& me = game.host;
  if (game.resident.on_crime_team != 0) {
    WriteColourLine(env, "`%\"`0Silly!  You already are a member of the elite crime fighting squad of our");
    WriteColourLine(env, "town!`%\"  `2The old man laughs and then goes back to work.");
  } else if (me.charm > 50 && me.strength > 100 && me.defense > 75) {
    WriteColourLine(env, "`%\"`0You want to join the ranks of the men and women who defend our town?");
    WriteColourLine(env, "EXCELLENT!  You may begin work immediately.  Come here if you want to train");
    WriteColourLine(env, "with the other officers and check the most wanted poster often to see who");
    WriteColourLine(env, "you should go after.`%\"  `2The old man hands you a badge and escorts you out");
    WriteColourLine(env, "the door so you can go fight crime.");
    game.resident.on_crime_team = 1;
  } else {
    WriteColourLine(env, "`%\"`0You want to join the ranks of the men and women who defend our town?");
    WriteColourLine(env, "I'm sorry, but you don't meet the qualifications.  Try back later when");
    WriteColourLine(env, "you are more powerful and well liked.`%\"  `2The old man turns his attention");
    WriteColourLine(env, "on something else.");
  }
  MorePause(env);
}

// Clears only the membership flag. Skills and fights stay as they are, and AskToJoin will take the
// caller back whenever the three limits are met.
void LeaveTheForce(Game& game) {
  Env& env = game.env;
  if (game.resident.on_crime_team == 0) {
    WriteColourLine(env, "`%\"`0You fool!  You aren't a member of the elite crew of crime fighters for our");
    WriteColourLine(env, "town!  How could you leave us then?`%\"  `2The old man begins ignoring you and");
    WriteColourLine(env, "works on other things.");
  } else {
    WriteColourLine(env, "`2The old man looks sad as you announce that you have had enough fighting crime");
    WriteColourLine(env, "in town.  `%\"`0Very well, it is your decision.  I hope you have a nice time here");
    WriteColourLine(env, "and don't go committing crimes now just because you aren't one of use.`%\"");
    game.resident.on_crime_team = 0;
  }
  MorePause(env);
}

// Trades all of today's remaining forest fights for one skill point. The checks run in order:
// membership, the caller's consent, then fights left. Each of them returns before anything is
// changed, so a refusal costs nothing.
void TrainLawSkills(Game& game) {
  Env& env = game.env;
  if (game.resident.on_crime_team == 0) {
    WriteColourLine(env, "`%\"`0You aren't a member of our elite crime fighting regiment.  You are not");
    WriteColourLine(env, "allowed to train with us.  Please go away.`%\"");
    MorePause(env);
    return;
  }
  WriteColourLine(env, "`%\"`0You wish to train with us?  Very well, though it won't be easy and it will");
  // Only N turns back; every other answer AskKey returns goes on with the training.
  if (AskKey(env, "zap most of your energy.  You still sure?`%\" `2[`5Y`2]:`% ", "N", 'Y') == 'N') {
    WriteColourLine(env, "`%\"`0That's your choice, sonny.`%\" `2The old man begins working on other things.");
    MorePause(env);
    return;
  }
  HostPlayer& me = game.host;
  // One fight left is enough to train. The price is whatever remains, so a caller with 1 fight and
  // a caller with 20 both end at 0 and gain the same single point.
  if (me.forest_fights <= 0) {
    WriteColourLine(env, "`2You want more than ever to train with the masters here, but you realize");
    WriteColourLine(env, "that you are just too tired!  You'll have to come back later when you");
    WriteColourLine(env, "aren't quite as tired.");
    MorePause(env);
    return;
  }
  WriteColourLine(env, "`%\"`0GREAT!  We'll start the training procedures immediately.`%\"");
  WriteColourLine(env, "`2You go into the backroom and begin training heavily with your mentor in your");
  WriteColourLine(env, "skill.  At the end of a few hours you are done and feel a lot better with");
  WriteColourLine(env, "yourself.   However you have lost all time and so have no forest fights left");
  WriteColourLine(env, "today.");
  MorePause(env);
  me.forest_fights = 0;
  // The class decides which skill byte grows: a caller of class 2 with a mystical skill of 7
  // leaves with 8. Any other class number gives a null pointer, which the test before the
  // increment must catch.
  uint8_t* skill = me.player_class == 1   ? &me.death_knight_skill
                   : me.player_class == 2 ? &me.mystical_skill
                   : me.player_class == 3 ? &me.thieving_skill
                                          : nullptr;
  // A skill byte stops at 255 instead of wrapping to 0.
  if (skill != nullptr && *skill < 255) ++*skill;
}

// Builds the poster from the host and resident tables in memory and reads no file itself. Each
// entry's player number is used as an index into the host table to find the name.
void ExaminePoster(Game& game) {
  Env& env = game.env;
  env.KitClearScreen();
  WriteColourLine(env, "                          `%***** `0The Most Wanted Poster `%*****");
  // 37 pairs of two visible characters and the closing dash make a rule 75 columns wide that
  // begins and ends with a dash.
  for (int i = 0; i < 37; ++i) WriteColour(env, "`2-`0=");
  WriteColourLine(env, "`2-");
  for (const WantedEntry& wanted : MostWanted(game.host_table, game.resident_table)) {
    WriteColourLine(env, "  " + game.host_table[wanted.player].name + " `2has committed `0" + Num(wanted.crimes) +
                             " `2crimes.");
  }
  MorePause(env);
}

// The trial, judged on the accused's records as they are on disk now and
// carried out in the same move: the accused loses the gold and the child
// that are there, the caller gains exactly those, and the evidence used is
// cleared, so a crime is avenged once. The evidence (wplayer.dat) is written
// before the gold and the child (player.dat), so an end between the files
// can lose a trial's winnings but never repeat them.
Trial HoldTrial(Game& game, int16_t accused) {
  Trial trial;
  const int16_t caller = game.player_number;
  // The lambda only decides and moves; it shows nothing. All text and pauses wait until this call
  // has returned, so no other node is held up while the caller reads.
  ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kResident, [&](TownRecords& records) {
    // An accused LORD no longer has (reset since start-up) cannot be tried.
    HostPlayer* found = records.HostIfThere(accused);
    // The verdict is still kNoEvidence here, so the caller gets the same answer as for an innocent
    // player.
    if (found == nullptr) return false;
    HostPlayer& defendant = *found;
    ResidentRecord& evidence = records.Resident(accused);
    // The accused's record holds one number for the last player robbed and one for the last player
    // a child was stolen from. A crime can be tried only while its number is still the caller's; a
    // later victim's number in the same field ends the claim.
    const bool robbed = evidence.last_robbed == caller;
    const bool kidnapped = evidence.last_stolen == caller;
    const bool child_there = kidnapped && defendant.kids > 0;
    // Set before the verdict is chosen, because a trial for gold can go ahead even when the child
    // cannot be given back. The evidence of the kidnapping is then kept, and the child can be
    // claimed in a later report.
    trial.child_missing = kidnapped && !child_there;
    if (!robbed && !kidnapped) return false;
    // Kidnapping is the only charge and there is no child to return. Stopping here keeps the
    // evidence and the caller's fights.
    if (!robbed && !child_there) {
      trial.verdict = Verdict::kNoChildLeft;
      return false;
    }
    trial.verdict = robbed && child_there ? Verdict::kGoldAndChild
                    : robbed              ? Verdict::kGold
                                          : Verdict::kChild;
    HostPlayer& me = records.CallerHost();
    if (robbed) {
      // A caller who also gets a child back receives no bonus, and the scene for that verdict
      // mentions none.
      if (trial.verdict == Verdict::kGold) {
        // Worked out in 64 bits, with a level below 0 counted as 0, then cut to the room in the
        // purse. At level 3 the bonus is 1500, but a purse of 2147483000 has room for 647 and gets
        // only that.
        const int64_t bonus = int64_t{kTrialBonusPerLevel} * std::max<int16_t>(me.level, 0);
        trial.bonus = static_cast<int32_t>(std::min<int64_t>(bonus, kMaxGold - me.gold));
        me.gold += trial.bonus;
      }
      // Only what the caller's purse can hold leaves the accused's.
      const int32_t taken = std::clamp(defendant.gold, 0, kMaxGold - me.gold);
      // The bonus is already in the purse, so it has used up its share of the room. With room for
      // 647 and an accused who holds 5000, 647 change hands and 4353 stay. Negative gold clamps to
      // 0, so the caller never loses by it.
      defendant.gold -= taken;
      me.gold += taken;
      // -1 is no player's number, so the next report of this robbery finds no evidence.
      evidence.last_robbed = -1;
    }
    if (child_there) {
      defendant.kids -= 1;
      // The addition is done as int, so a full count of 32767 reaches Clamped as 32768 and not as
      // a wrapped negative number.
      me.kids = Clamped<int16_t>(me.kids + 1);
      evidence.last_stolen = -1;
    }
    // Every trial that is held costs the rest of the day's fights, whichever verdict it reached.
    // The refusals above have returned already and cost none.
    me.forest_fights = 0;
    me.player_fights = 0;
    return true;
  });
  return trial;
}

// Tells of a move already made: by now the gold has changed hands and the fights are gone, so
// nothing here may change a record.
void ShowGoldTrial(Game& game, const Trial& trial) {
  Env& env = game.env;
  WriteColourLine(env, "`%\"`0We'll check on this right away!`%\"  `2The old man leaves to dispatch some");
  WriteColourLine(env, "officers and tells you to wait right there, it will only take a half hour");
  WriteColourLine(env, "or so.  After waiting in an uncomfortable chair for what turned out to be two");
  WriteColourLine(env, "hours, they come back and say that they have sufficient evidence to convict");
  WriteColourLine(env, "him of robbing some of your cash!  You instantly agree to the trial and it");
  WriteColourLine(env, "will begin in an hour.");
  MorePause(env);
  KitWriteLine(env);
  WriteColourLine(env, "`2After waiting in the court house for the judge to arrive you are shocked at");
  WriteColourLine(env, "discovering that it is the old man!  You realize that from the very beginning");
  WriteColourLine(env, "you were garaunteed a victory and you relax.  After a very long and boring");
  WriteColourLine(env, "process you are awarded whatever gold they have on hand plus " + Num(trial.bonus) +
                           " for your");
  WriteColourLine(env, "troubles!  You thank the court and leave with your winnings.");
  MorePause(env);
  KitWriteLine(env);
  WriteColourLine(env, "`2Upon walking out you discover that it is quite late and that you have lost");
  WriteColourLine(env, "any time to fight in the forest or hunt for players.");
  MorePause(env);
}

// The child trial's opening: the officers' evidence.
void ShowChildEvidence(Game& game, int16_t accused) {
  // Shared by ShowChildTrial and ShowNoChildLeft, so its text must not promise that the child
  // comes back.
  Env& env = game.env;
  WriteColourLine(env, "`%\"`0Hold on, sonny.  I'll dispatch some officers to check this out right away.`%\"");
  WriteColourLine(env, "`2The old man goes to the back room to do as he said and then he advises you");
  WriteColourLine(env, "to wait here in the office.  After almost an hour they come back and say");
  WriteColourLine(env, "that they have conclusive evidence that " + game.host_table[accused].name + " did");
  WriteColourLine(env, "steal a child from you and that you may press charges if wanted.  Quickly");
  WriteColourLine(env, "agreeing to the trial you find yourself being escorted to the trial room.");
  MorePause(env);
  KitWriteLine(env);
}

void ShowChildTrial(Game& game, int16_t accused) {
  Env& env = game.env;
  ShowChildEvidence(game, accused);
  WriteColourLine(env, "`2You are surprised to see that the judge is the old man and you quickly");
  WriteColourLine(env, "realize that your compensation is in the bag.  After a rather lengthy trial");
  WriteColourLine(env, "process you are awarded your child back plus a compensation of free donuts");
  WriteColourLine(env, "for a year.  You thank the court and proceed on your way.");
  MorePause(env);
  KitWriteLine(env);
  WriteColourLine(env, "`2However you notice that it is quite late and you have lost any time at all");
  WriteColourLine(env, "to fight anyone or anything.");
  MorePause(env);
}

// The kidnapper has no child left on disk: no trial, nothing spent, and the
// report can be made again.
void ShowNoChildLeft(Game& game, int16_t accused) {
  Env& env = game.env;
  ShowChildEvidence(game, accused);
  WriteColourLine(env, "`2But the officers come back empty-handed: there is no child left in that house");
  WriteColourLine(env, "to give back to you.  `%\"`0Sorry, sonny.  Come back when there is.`%\"");
  MorePause(env);
}

// Needs only the screen, since its text names no player and gives no amount.
void ShowGoldAndChildTrial(Env& env) {
  WriteColourLine(env, "`%\"`0I'll get some officers working on it right away!`%\" `2The old man goes into the");
  WriteColourLine(env, "back room to dispatch the officers and then advises you to wait here.  After");
  WriteColourLine(env, "what seemed like two hours they came back and said that they had found");
  WriteColourLine(env, "evidence that the aforementioned baddie had not only stolen a kid from you");
  WriteColourLine(env, "but taken some gold too!  You quickly agree that justice shall be done and");
  WriteColourLine(env, "are taken to the court room immediately.");
  MorePause(env);
  KitWriteLine(env);
  WriteColourLine(env, "`2Upon arriving you find that the old man is the judge and you quickly realize");
  WriteColourLine(env, "that you are garaunteed a victory.  After what seems like many hours the judge");
  WriteColourLine(env, "rules that you indeed are entitled to your kid back, PLUS all the gold the");
  WriteColourLine(env, "defendant has on hand. Thanking the judge, you proceed to exit the courtroom.");
  MorePause(env);
  KitWriteLine(env);
  WriteColourLine(env, "`2Upon exiting the courtroom you are shocked to find that you have no time left");
  WriteColourLine(env, "in the day to fight anyone or anything!  You quickly shake it off though as");
  WriteColourLine(env, "you feel that you have been compensated quite nicely for your lost time.");
  MorePause(env);
}

// Runs one report from the name to the mail. HoldTrial settles everything first, and the verdict
// then picks the scene. The accused gets mail only for the three verdicts that moved something.
Next ReportATheft(Game& game) {
  Env& env = game.env;
  if (game.config.track_crimes == 0) {
    WriteColourLine(env, "`%\"`0Sorry kid, but we've been ordered by the grand high SysOp that no crimes");
    WriteColourLine(env, "will be worried over.  Don't ask me why, but we follow grand law.`%\"");
    MorePause(env);
    return Next::kLeave;
  }
  WriteColourLine(env, "`%\"`0So you wish to report a crime, eh sonny?  Well then, all it takes is for");
  WriteColourLine(env, "you to give us a name!`%\"");
  KitWriteLine(env);
  WriteColour(env, "`%\"`0So who comitted the crime?`%\"`2:`% ");
  const int16_t accused = PickPlayer(game);
  // A negative number means that no player was picked. It must stop here, because the number is
  // used below to index the records and the host table.
  if (accused < 0) return Next::kLeave;

  const Trial trial = HoldTrial(game, accused);
  const std::string& name = game.host.name;
  switch (trial.verdict) {
    case Verdict::kNoEvidence:
      WriteColourLine(env, "`%\"`0Well sonny, I don't show any reports coming in of any activity, but we'll");
      WriteColourLine(env, "check on this and find out what's what.  Hope you have a nice day!`%\"");
      MorePause(env);
      return Next::kLeave;
    case Verdict::kNoChildLeft:
      ShowNoChildLeft(game, accused);
      // Unlike a report without evidence, this one keeps the caller in the building, where another
      // name can be given at once.
      return Next::kMenu;
    case Verdict::kGold:
      // Explains why a caller who was also robbed of a child sees a trial for gold alone.
      if (trial.child_missing) {
        WriteColourLine(env, "`2The officers find no child of yours in that house, so only the theft of");
        WriteColourLine(env, "your gold comes to trial.");
      }
      ShowGoldTrial(game, trial);
      SendMessage(env, accused, Message::kTrialGold, name);
      return Next::kMenu;
    case Verdict::kChild:
      ShowChildTrial(game, accused);
      SendMessage(env, accused, Message::kTrialChild, name);
      return Next::kMenu;
    case Verdict::kGoldAndChild:
      ShowGoldAndChildTrial(env);
      SendMessage(env, accused, Message::kTrialBoth, name);
      return Next::kMenu;
  }
  // Each verdict returns inside the switch; this gives the function a result on the path after it.
  return Next::kMenu;
}

}  // namespace

// Draws the menu, runs one choice and starts again. The visit ends with Q or with a report that
// returns kLeave; the other choices come back to the menu.
void LawCenter(Game& game) {
  Env& env = game.env;
  for (;;) {
    ShowLawCenter(game);
    const std::string prompt = "`2What is your command, " + game.host.name + "`2? [`5Q`2]:`% ";
    switch (AskKey(env, prompt, "RATLE", 'Q')) {
      case 'A':
        AskToJoin(game);
        break;
      case 'L':
        LeaveTheForce(game);
        break;
      case 'T':
        TrainLawSkills(game);
        break;
      case 'E':
        ExaminePoster(game);
        break;
      case 'R':
        if (ReportATheft(game) == Next::kLeave) return;
        break;
      default:
        return;
    }
  }
}

}  // namespace welk
