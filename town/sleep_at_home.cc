// Sleeping at home instead of at LORD's inn, and waking up on the next visit.
#include "town/sleep_at_home.h"

#include <string>

#include "kit/env.h"
#include "store/files.h"
#include "store/mail.h"
#include "store/module_command.h"
#include "kit/text.h"
#include "game/caller_store.h"
#include "game/screen.h"
#include "game/shared_house.h"
#include "town/town.h"

namespace welk {
namespace {

// LORD's away file for the caller, in LORD's (the current) directory.
std::string AwayFileName(const Game& game) { return "OUT." + Num(game.player_number); }

// Tells LORD the player sleeps in Welkmore: `where` and the command that
// starts the module. LORD's own player 0 also gives up its node marker.
void LeaveForTheNight(const Game& game, const std::string& where) {
  WriteTextLines(AwayFileName(game), {where, GameCommandLine(game.module_dir)});
  if (game.player_number == 0) DeleteIfExists("NODEON." + game.node);
}

}  // namespace

[[noreturn]] void GoToSleep(Game& game) {
  Env& env = game.env;
  KitWriteLine(env);
  WriteColourLine(env, "`2You settle down for a good night sleep, hoping that none attempt to harm");
  WriteColourLine(env, "you as you slumber...");
  if (game.resident.has_security != 0) {
    WriteColourLine(env, "`2The last sound you hear is `%\"`#Security System Active`%\"");
  }
  MorePause(env);

  // at_home is on disk before the away file says so: a kill in between leaves
  // a caller who is asked to wake, never an away file nobody clears.
  game.resident.at_home = 1;
  StoreCallerResident(game);
  LeaveForTheNight(game, "is at their home in Welkmore");
  const int16_t spouse = SpouseNumber(game);
  if (spouse >= 0) SendMessage(env, spouse, Message::kAsleepAtHome, game.host.name);
  throw ProgramEnd{0};
}

void WakeUp(Game& game) {
  if (game.resident.at_home == 0) return;
  Env& env = game.env;
  if (AskKey(env, "`2Are you sure you wanna wake up? [`5Y`2]:`% ", "N", 'Y') == 'N') {
    WriteColourLine(env, "`2You take a look at your clock and can't believe you were gonna get up");
    WriteColourLine(env, "this early.  Your head falls back to your pillow and you promptly fall asleep.");
    MorePause(env);
    LeaveForTheNight(game, " is at their home in Welkmore");
    throw ProgramEnd{0};
  }
  KitWriteLine(env);
  KitWriteLine(env);
  WriteColourLine(env, "`2You wake up from your pleasant slumber to a brand new day!");
  if (game.resident.horse_in_garage != 0) {
    WriteColourLine(env, "`2You stop and pet your horse in the garage on your way out.");
  }
  env.SleepMillis(500);
  WriteColourLine(env, "`2You can't help feeling so great you're tempted to sing a song");
  WriteColourLine(env, "about `3Veldraxis!`2  However, you lose that");
  WriteColourLine(env, "feeling quickly and proceed with your daily life");
  MorePause(env);
  // An away file that is already gone is no error: the caller is awake.
  DeleteIfExists(AwayFileName(game));
}

}  // namespace welk
