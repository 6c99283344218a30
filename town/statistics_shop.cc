// The statistics shop on Main Street: the caller's own sheet for free,
// another player's for 11,000 gold, each report for 1,000.
#include "town/statistics_shop.h"

#include <cstdint>

#include "kit/text.h"
#include "game/screen.h"
#include "game/tables.h"
#include "game/town_records.h"

namespace welk {
namespace {

// Both prices are also spelled out in the dialogue strings below, so a change to either constant
// needs the spoken text changed with it.
constexpr int32_t kSheetFee = 11000;  // 1,000 plus the 10,000 "special services" charge
constexpr int32_t kReportFee = 1000;

// Passing the caller's own number makes ShowPlayerStats replace the start-up table's gold with the
// visit's current gold. PayGold is not called on this path.
void OwnSheet(Game& game) {
  WriteColourLine(game.env, "`%\"`0Silly that you don't know your own stats.  Ah well.`%\" `2The man");
  WriteColourLine(game.env, "`2hands you a slip of paper with your stats quickly scribbled out on it.");
  MorePause(game.env);
  ShowPlayerStats(game, game.player_number);
}

void SomeoneElsesSheet(Game& game) {
  Env& env = game.env;
  WriteColourLine(env, "`%\"`0Someone else's stats?  Now who did you have in mind?`%\"");
  WriteColour(env, "`2Enter Player's Name: `#");
  // A negative result means no player was picked. It has to be caught here, before any fee,
  // because ShowPlayerStats raises an error for a number below 0.
  const int16_t chosen = PickPlayer(game);
  KitWriteLine(env);
  if (chosen < 0) {
    WriteColourLine(env, "`%\"`0There's nobody around with a name beginning like that. Try again when");
    WriteColourLine(env, "you remember more of the name.`%\"");
    MorePause(env);
    return;
  }
  WriteColourLine(env, "`%\"`0This service will cost you 1000 gold plus an additional 10,000 gold");
  // Here the bracketed key is N, while PaidReport offers Y for its smaller fee. Only an answer of
  // 'N' declines; whatever else comes back goes on to the payment.
  const char answer = AskKey(env, "'special services' charge.  Will you pay?`%\" `2[`5N`2]:`% ", "Y", 'N');
  KitWriteLine(env);
  if (answer == 'N') {
    WriteColourLine(env, "`%\"`0That's ok, I understand, perhaps later.`%\"");
    MorePause(env);
    return;
  }
  // The payment is both the check and the charge, so it must come before the sheet is shown. With
  // 10,999 gold on disk the fee of 11,000 is refused and the caller leaves without a sheet.
  if (!PayGold(game, kSheetFee)) {
    WriteColourLine(env, "`%\"`0Unfortunately, you don't have that much money.  Perhaps later.`%\"");
    MorePause(env);
    return;
  }
  WriteColourLine(env, "`%\"`0Ok, thanks for the service!  Here you go!`%\" `2The man hands you a");
  WriteColourLine(env, "slip of paper with the person's stats upon it.");
  MorePause(env);
  ShowPlayerStats(game, chosen);
}

// The Welkmore (L) and village (V) reports, sold alike.
void PaidReport(Game& game, std::string_view handed_over, void (*report)(Game&)) {
  Env& env = game.env;
  WriteColourLine(env, "`%\"`0There is a small 1000 gold retrieval fee for the stats for our suburb.");
  const char answer = AskKey(env, "`0Will you pay?`%\" `2[`5Y`2]: `$", "N", 'Y');
  KitWriteLine(env);
  if (answer == 'N') {
    WriteColourLine(env, "`%\"`0All righty, I understand.  Perhaps later.`%\"");
    MorePause(env);
    return;
  }
  if (!PayGold(game, kReportFee)) {
    WriteColourLine(env, "`%\"`0I'm sorry, but you don't have that much gold.  Try back later.`%\"");
    MorePause(env);
    return;
  }
  WriteColourLine(env, "`%\"`0Ok, here ya go!`%\" `2The man hands you a piece of parchment upon which is");
  // Completes the sentence begun on the line above, so the text passed in must read on from "upon
  // which is".
  WriteColourLine(env, handed_over);
  MorePause(env);
  // Reached only once the fee is paid. The report ends with its own pause, so none is added here.
  report(game);
}

}  // namespace

void WriteStatisticsChoices(Env& env) {
  WriteColourLine(env, "  `0(`2Y`0)`2our Stats              `0(`2S`0)`2omeone Else's Stats");
  WriteColourLine(env, "  `0(`2L`0)`2ORD Welkmore Stats     `0(`2V`0)`2illage Stats");
}

// The key is not checked against the menu, so callers must handle unlisted ones. The bracketed R
// is only shown: Enter is not turned into 'R' here.
char AskWish(Env& env) {
  WriteColour(env, "`2What is your Wish? [`5R`2]: `%");
  const char key = UpperKey(env.KitReadKey());
  EchoKey(env, key);
  KitWriteLine(env);
  return key;
}

void StatisticsShop(Game& game) {
  Env& env = game.env;
  // Each sale, declined or refused ones included, breaks out of the switch and comes back here to
  // redraw the menu.
  for (;;) {
    ShowHeader(env, "`$The Statistics Shop");
    WriteColourLine(env, "`2You walk into the shop looking for some statistics.  You see a small man");
    WriteColourLine(env, "wearing an oddly shaped pair of spectacles behind the counter.  As soon as");
    WriteColourLine(env, "he notices you, he speaks. `%\"`0Well howdy!  What would you like to know?`%\"");
    KitWriteLine(env);
    WriteStatisticsChoices(env);
    // The way out is written here because the shared choices list only the four statistics.
    WriteColourLine(env, "  `0(`4R`0)`2eturn to Main Street");
    KitWriteLine(env);
    switch (AskWish(env)) {
      case 'R':
        WriteColourLine(env, "`%\"`0Been a pleasure servin' ya!  Please stop by again!`%\"");
        WriteColourLine(env, "`2You proceed to walk out of his store");
        MorePause(env);
        return;
      case 'Y':
        OwnSheet(game);
        break;
      case 'S':
        SomeoneElsesSheet(game);
        break;
      case 'L':
        PaidReport(game, "written the statistics for LORD Welkmore.", ShowWelkmoreStats);
        break;
      case 'V':
        PaidReport(game, "written the statistics for the Village of LORD", ShowVillageStats);
        break;
      default:
        return;  // an unlisted key leaves without the parting words
    }
  }
}

}  // namespace welk
