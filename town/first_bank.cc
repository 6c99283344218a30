// The First Bank of Welkmore: the teller, and deposits and withdrawals of
// the caller's own interest-bearing account.
#include "town/first_bank.h"

#include "kit/text.h"
#include "town/house_menu.h"
#include "game/screen.h"
#include "game/town_records.h"

namespace welk {

void FirstBank(Game& game) {
  Env& env = game.env;
  while (true) {
    // The balance on the teller's screen is the disk's: interest, a sale or
    // another node may have changed it.
    RefreshCallerRecords(game, TownFiles::kBoth);
    // The bank holds home owners' money only: after a sale on this visit a
    // deposit could not be reached again.
    if (game.resident.owns_house == 0) {
      WriteColourLine(env, "`2You no longer own a house in Welkmore.");
      MorePause(env);
      return;
    }
    ShowHeader(env, "  `$First Bank of Welkmore");
    KitWriteLine(env);
    WriteColourLine(env, "  `2You enter the massive building and see quite a line ahead of you.  After");
    WriteColourLine(env, "  `2waiting almost an hour you finally get to an open teller and she asks what");
    WriteColourLine(env, "  `2it is that you wish to do.  You notice behind her a sign that says 'all");
    WriteColourLine(env, "  `2accounts containing less than 100,000,000 gold will draw 5% interested daily.");
    WriteColourLine(env, "  `2There is a 2 billion gold limit to the ammount of gold storable.");
    KitWriteLine(env);
    WriteColourLine(env, "  `2Gold in Hand:`0" + Num(game.host.gold) + "  `2Gold in Bank:`0" +
                             Num(game.resident.bank_gold));
    KitWriteLine(env);
    WriteColourLine(env, "  `2(`0D`2)eposit Gold              `2(`0W`2)ithdraw Gold");
    WriteColourLine(env, "  `2(`4R`2)eturn to Main Street");
    KitWriteLine(env);
    switch (AskKey(env, "`%\"`0How may I help you?`%\" `2[`5R`2]:`% ", "DW", 'R')) {
      case 'D':
        DepositGold(game, GoldPlace::kBank);
        break;
      case 'W':
        WithdrawGold(game, GoldPlace::kBank);
        break;
      default:
        WriteColourLine(env, "`%\"`0Ok, come back again should you wish our services!`%\"");
        MorePause(env);
        return;
    }
  }
}

}  // namespace welk
