// The house menu: renaming the house, the ways to the safe, the additions
// and to sleep.
#include "town/house_menu.h"

#include <string>

#include "store/mail.h"
#include "kit/text.h"
#include "town/additions.h"
#include "game/screen.h"
#include "game/shared_house.h"
#include "town/sleep_at_home.h"
#include "game/town_records.h"

namespace welk {
namespace {

constexpr size_t kHouseNameLength = 30;

void ShowHouseMenu(Game& game) {
  Env& env = game.env;
  ShowHeader(env, "`$Your House `2-- `0" + game.resident.house_name);
  WriteColourLine(env, "`2You enter your humble abode, quite aware of all that you can do here. You");
  WriteColourLine(env, "feel safe, yet also know that safety has a way of disappearing.");
  KitWriteLine(env);
  WriteColourLine(env, "  `0(`2C`0)`2hange House Name         `0(`2A`0)`2dditions");
  WriteColourLine(env, "  `0(`2G`0)`2et some sleep            `0(`2D`0)`2eposit Gold");
  WriteColourLine(env, "  `0(`2R`0)`2eturn to town            `0(`2L`0)`2eave Gems");
  WriteColourLine(env, "  `0(`2W`0)`2ithdraw Gold             `0(`2T`0)`2ake Gems");
  KitWriteLine(env);
  WriteColour(env, "`2What is your wish, `0" + game.host.name + "`2?:`% ");
}

}  // namespace

void HouseMenu(Game& game) {
  Env& env = game.env;
  // The house as it is on disk (the spouse may have renamed it meanwhile) is
  // read on the way in and after every choice. A redraw for an unknown key
  // reads nothing: a flood of keys must not hold other nodes up at the
  // locks, and every move re-reads the records under the locks anyway.
  bool read_disk = true;
  while (true) {
    if (read_disk) RefreshCallerRecords(game, TownFiles::kResident);
    read_disk = false;
    // Keys typed ahead in a burst would only wipe the menu unseen.
    if (!env.KitBurstWaiting()) ShowHouseMenu(game);
    // E is not on the menu: it leaves at once. Unknown keys redraw the menu.
    const char key = UpperKey(env.KitReadKey());
    if (std::string_view("ACDEGLRTW").find(key) == std::string_view::npos) continue;
    read_disk = true;
    EchoKey(env, key);
    switch (key) {
      case 'C': RenameHouse(game); break;
      case 'A': AdditionsMenu(game); break;
      case 'G': GoToSleep(game);
      case 'D': DepositGold(game, GoldPlace::kSafe); break;
      case 'W': WithdrawGold(game, GoldPlace::kSafe); break;
      case 'L': LeaveGems(game); break;
      case 'T': TakeGems(game); break;
      case 'R':
        WriteColourLine(env, "`2You feel the desire to go out and meet your neighbors.");
        MorePause(env);
        game.resident.at_home = 0;
        return;
      case 'E':
        game.resident.at_home = 0;
        return;
    }
  }
}

void RenameHouse(Game& game) {
  Env& env = game.env;
  WriteColour(env, "`2Enter New House Name: `%");
  const std::string name = KitReadLine(env, kHouseNameLength);
  game.resident.house_name = name;

  // The spouse's copy is written before anything else is shown, so an end
  // at the pause cannot leave the two copies of the name apart. An unmarried
  // caller's name moves no value and reaches the file at the exit's store.
  const int16_t spouse = SpouseNumber(game);
  if (spouse >= 0) {
    ChangeTownRecords(game, TownFiles::kResident, WriteFirst::kResident, [&](TownRecords& records) {
      records.CallerResident().house_name = name;
      UpdateSpouseRecord(game, records, NameChange(name));
      return true;
    });
  }
  WriteColourLine(env, "`2House Name Now - `0" + name);
  if (spouse >= 0) SendMessage(env, spouse, Message::kHouseRenamed, game.host.name, name);
  MorePause(env);
}

}  // namespace welk
