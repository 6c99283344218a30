// The Model cottage, where a newcomer buys a first house: the associate's
// menu, the buy dialogue and the purchase.
#include "town/model_cottage.h"

#include <string>

#include "store/mail.h"
#include "kit/text.h"
#include "town/real_estate_office.h"
#include "game/screen.h"
#include "game/shared_house.h"
#include "game/town_records.h"

namespace welk {
namespace {

// What the buy dialogue leads to.
enum class AfterBuying { kModelMenu, kLeave };

void SpouseOwnsHouse(Env& env) {
  KitWriteLine(env);
  WriteColourLine(env, "`%\"`0Hey!  Your spouse already owns a house!  You'll have to ask him/her to");
  WriteColourLine(env, "sell the house before you can buy a house together, sorry!");
  MorePause(env);
}

void NotEnoughGold(Env& env) {
  WriteColourLine(env, "`%\"`0You haven't got that much gold, stupid!  Quit wasting my time...`%\"");
  MorePause(env);
}

// The purchase of type `type` once the caller said yes; ends the program,
// or returns after a refusal when the disk no longer allows it.
void Purchase(Game& game, int type) {
  Env& env = game.env;
  const HouseType& house = game.house_table[type];
  WriteColourLine(env, "`%\"`0Very good!  We'll start work on your house immediately then.  Been nice");
  WriteColourLine(env, "talking to you.  Good day!");
  MorePause(env);
  const std::string name = AskHouseName(game);

  const bool shared = !game.married_to_host_character && house.for_unmarried == 0 && game.is_married;
  const int16_t spouse = shared ? SpouseNumber(game) : -1;
  bool owned = false;
  const bool paid = ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& records) {
    HostPlayer& host = records.CallerHost();
    ResidentRecord& r = records.CallerResident();
    // A spouse's purchase on another node gives the caller the house too.
    if (r.owns_house != 0 || (spouse >= 0 && records.Resident(spouse).owns_house != 0)) {
      owned = true;
      return false;
    }
    if (house.cost > host.gold) return false;
    host.gold = Clamped<int32_t>(static_cast<int64_t>(host.gold) - house.cost);
    for (ResidentRecord* owner : {&r, spouse >= 0 ? &records.Resident(spouse) : nullptr}) {
      if (owner == nullptr) continue;
      owner->owns_house = 1;
      owner->house_type = static_cast<int16_t>(type);
      owner->building = 1;
      owner->house_name = name;
    }
    // A shared house records each spouse with it, a house of one's own
    // nobody: a divorce or a new spouse then makes the house status check
    // sell both copies of a shared house, the safe paid out once (left at
    // "none", both former spouses would keep the whole safe), and never a
    // house of one's own by a spouse recorded with an earlier one.
    r.married_to = spouse;
    if (spouse >= 0) records.Resident(spouse).married_to = game.player_number;
    return true;
  });
  if (owned) {
    SpouseOwnsHouse(env);
    return;
  }
  if (!paid) {
    NotEnoughGold(env);
    return;
  }
  game.house = house;
  WriteColourLine(env, "`2Thanking him greatly you head back to town to continue daily operations.");
  MorePause(env);
  if (spouse >= 0) SendMessage(env, spouse, Message::kHouseBought);
  throw ProgramEnd{0};
}

AfterBuying BuyDialogue(Game& game) {
  Env& env = game.env;
  KitWriteLine(env);
  WriteColourLine(env, "`%\"`0So!  You've made your selection, eh?  Which of our beautiful houses");
  WriteColourLine(env, "would you like?`%\"");
  KitWriteLine(env);
  ShowHouseList(game);
  KitWriteLine(env);
  WriteColour(env, "`2Which Cottage do you wish? or [`5N`2]evermind:`% ");
  const std::string answer = KitReadLine(env);
  // Here the empty answer cancels too.
  const int type = answer.empty() ? -1 : HouseNumberAnswer(answer);
  if (!OnSale(game, type)) {
    WriteColourLine(env, "`2You can't remember why you said buy, because now you really do not wish");
    WriteColourLine(env, "to.  You tell him that you were mistaken...");
    MorePause(env);
    return AfterBuying::kModelMenu;
  }
  const HouseType& house = game.house_table[type];
  if (house.for_unmarried == 0) {
    if (!game.is_married) {
      KitWriteLine(env);
      WriteColourLine(env, "`%\"`0Hey!  You're not married!  This house is only available to married couples.");
      WriteColourLine(env, "Try to cheat the system some other day!`%\"  `2The salesman kindly escorts you");
      WriteColourLine(env, "back to the lobby of the shop");
      MorePause(env);
      return AfterBuying::kModelMenu;
    }
    // The start-up table; the purchase itself looks at the disk again.
    const int16_t spouse = SpouseNumber(game);
    if (!game.married_to_host_character && spouse >= 0 && game.resident_table[spouse].owns_house != 0) {
      SpouseOwnsHouse(env);
      return AfterBuying::kModelMenu;
    }
  }
  KitWriteLine(env);
  WriteColourLine(env, "`%\"`0Excellent choice!  Due to the wonderful new building techniques it will only");
  WriteColourLine(env, "take one day to create your house!  Unfortunately, it does take one day.");
  WriteColourLine(env, "When you come back tomorrow your cottage will be completed.`%\"");
  MorePause(env);
  WriteColourLine(env, "`%\"`0OH!  I almost forgot!  It will cost `$" + Num(house.cost) +
                           " `2gold to buy this house.");
  WriteColour(env, "Do you wish to pay it?`%\" `2Well?:`% ");
  const char key = UpperKey(env.KitReadKey());
  EchoKey(env, key);
  switch (key) {
    case 'N':
      WriteColourLine(env, "`%\"`0I understand, perhaps some other day.`%\"");
      MorePause(env);
      return AfterBuying::kModelMenu;
    case 'Y':
      // The gold on disk: a trial on another node may have taken some.
      RefreshCallerRecords(game, TownFiles::kHost);
      if (house.cost > game.host.gold) {
        NotEnoughGold(env);
        return AfterBuying::kModelMenu;
      }
      Purchase(game, type);
      return AfterBuying::kModelMenu;
    case 'P':
      HousePriceList(game);
      return AfterBuying::kModelMenu;
    default:
      return AfterBuying::kLeave;
  }
}

}  // namespace

void ModelCottage(Game& game) {
  Env& env = game.env;
  while (true) {
    ShowHeader(env, "  `$In the Model");
    WriteColourLine(env, "  Upon entering the model you are hailed by a person who introduces");
    WriteColourLine(env, "  himself as a sales associate.  `%\"`0Hello!  Are you here to peruse or to");
    WriteColourLine(env, "  perchase?  We have many a fine home to sell!  What do you want my friend?");
    KitWriteLine(env);
    WriteColourLine(env, "  `0(`2P`0)`2eruse the selection");
    WriteColourLine(env, "  `0(`2B`0)`2uy a new home");
    WriteColourLine(env, "  `0(`2R`0)`2eturn to LORD's town");
    KitWriteLine(env);
    const char key = AskKey(env, "  `2Your selection, `0" + game.host.name + "`2? [`5R`2]:`% ", "PB", 'R');
    if (key == 'R') {
      KitWriteLine(env);
      WriteColourLine(env, "`2Finding the man's attitude a little approaching, you decide to leave this");
      WriteColourLine(env, "vista and seek out the normal and less pushy natives of your town...");
      MorePause(env);
      throw ProgramEnd{0};
    }
    if (key == 'P') {
      HousePriceList(game);
    } else if (BuyDialogue(game) == AfterBuying::kLeave) {
      return;
    }
  }
}

}  // namespace welk
