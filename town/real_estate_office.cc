// The real estate office: selling the house back, re-modelling it, and the
// price list of the house types.
#include "town/real_estate_office.h"

#include <cstdint>
#include <limits>

#include "store/mail.h"
#include "kit/text.h"
#include "game/screen.h"
#include "game/shared_house.h"
#include "game/town_records.h"

namespace welk {
namespace {

// What a step of the office leads to: back to Main Street, or the office
// shown again from its header.
enum class Next { kMainStreet, kOfficeAgain };

// The price of house type `type`; 0 for a number the table has no entry for.
int64_t HouseCost(const Game& game, int type) {
  // The range test must come before the index, because house_type comes from a record and need not
  // name a table entry.
  return type >= 0 && type < kMaxHouseTypes ? game.house_table[type].cost : 0;
}

// Half the cost of the resident's type (halves rounded up) plus the safe's
// and the bank's gold.
int64_t SaleProceeds(const Game& game, const ResidentRecord& r) {
  const int64_t cost = HouseCost(game, r.house_type);
  const int64_t doubled_up = cost + 1;
  // Integer division drops the fraction towards zero, so a negative value is shifted by one first
  // to round down. A cost of 5 gives 6 / 2 = 3, a cost of 4 gives 5 / 2 = 2, and a cost of -5
  // gives -5 / 2 = -2.
  const int64_t half = doubled_up >= 0 ? doubled_up / 2 : (doubled_up - 1) / 2;  // rounded down
  return half + r.safe_gold + r.bank_gold;
}

// The resident back in the no-house state; building, at_home and the rest
// stay.
void ClearHouse(ResidentRecord& r) {
  // Wipes the balances as well as the house, so whatever is to be paid out must be read from the
  // record before this runs.
  r.owns_house = 0;
  r.has_garage = r.has_surveillance = r.has_kids_rooms = r.has_pool = 0;
  r.has_game_room = r.has_training_room = r.has_garden = r.has_security = 0;
  r.spare_addition = 0;
  r.bank_gold = 0;
  r.safe_gold = 0;
  r.safe_gems = 0;
  r.horse_in_garage = 0;
  r.house_type = kNoHouse;
  r.house_name = "`7UNUSED";
}

// Asks first, then does the whole sale in one change of the disk's records. The change ends in one
// of three ways: the house is no longer there to sell, the sum cannot be paid, or the sale is
// made. Only the last touches gold, gems or the house.
Next SellHouse(Game& game) {
  Env& env = game.env;
  WriteColourLine(env, "  `2You have decided that you wish to get rid of this house.  So deciding, you ");
  WriteColourLine(env, "  find yourself here.");
  KitWriteLine(env);
  KitWriteLine(env);
  WriteColourLine(env, "`%\"`0Welcome back, my friend!  Oh, so you've decided to sell your house, eh?");
  WriteColourLine(env, "Well that's ok.  We can buy it back for half cost of the house.  We'll");
  WriteColourLine(env, "also throw in everything you've got stored there too!  The bank will also");
  WriteColourLine(env, "have to refund your holdings because they only hold home owner's money.`%\"");
  // Y is the default here, so N is the key that backs out; the upgrade question below has it the
  // other way round.
  if (AskKey(env, "`2Do you really want to sell? [`5Y`2]:`% ", "N", 'Y') == 'N') {
    WriteColourLine(env, "`%\"`0Wise decision!  Come back later if you want to buy or sell your house!`%\"");
    WriteColourLine(env, "`2You step out of the real estate office and proceed to main street.");
    MorePause(env);
    return Next::kMainStreet;
  }

  // Paid on the disk's balances: a thief or the spouse may have emptied the
  // safe since the visit began.
  bool house_changed = false;
  // Kept outside the change because the closing message needs both figures after the record has
  // been cleared.
  int64_t proceeds = 0;
  int16_t safe_gems = 0;
  // The resident side is written first, the reverse of a purchase. If the program dies between the
  // two writes, the caller cannot be left with both the gold and the house.
  const bool sold = ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kResident, [&](TownRecords& records) {
    HostPlayer& host = records.CallerHost();
    ResidentRecord& r = records.CallerResident();
    // The office tested this before asking, but another node may have acted while the question was
    // open. The flag tells this refusal apart from the one over money, since both return false.
    if (r.owns_house == 0 || r.building != 0) {
      house_changed = true;
      return false;
    }
    proceeds = SaleProceeds(game, r);
    const int64_t gold = static_cast<int64_t>(host.gold) + proceeds;
    // The sum is made in 64 bits and must fit the 32-bit gold field. With 2,000,000,000 in hand
    // and proceeds of 200,000,000 the total passes 2,147,483,647, so the sale is refused and
    // nothing is changed.
    if (proceeds <= 0 || gold <= 0 || gold > std::numeric_limits<int32_t>::max()) return false;
    safe_gems = r.safe_gems;
    host.gold = static_cast<int32_t>(gold);
    PocketSafeGems(host, r.safe_gems);
    // The spouse's copy of the safe held the same gold and gems: they are
    // paid out once.
    UpdateSpouseRecord(game, records,
                       SafeMove(-static_cast<int64_t>(r.safe_gold), -static_cast<int64_t>(r.safe_gems)));
    // Must stay last: the proceeds, the gems and the spouse's share of the move are all taken from
    // the fields this sets to zero.
    ClearHouse(r);
    return true;
  });
  if (house_changed) return Next::kOfficeAgain;  // the header tells what the disk now says
  if (!sold) {
    WriteColourLine(env, "`%\"`0Hrm... we just don't have that kind of money.  You better withdraw some of");
    WriteColourLine(env, "the gold in your house or the bank first and move it elsewhere.`%\"");
    MorePause(env);
    return Next::kOfficeAgain;
  }
  // The copy of the house type in memory is reset only once the sale went through, so a refused
  // sale leaves it matching the record.
  game.house = HouseType{};
  WriteColourLine(env, "`2Selling your house for `0" + Num(proceeds) + " `2gold and `0" + Num(safe_gems) +
                           " `2gems.");
  MorePause(env);
  return Next::kMainStreet;
}

void NoMoneyForUpgrade(Env& env) {
  WriteColourLine(env, "`%\"`0Sorry there, but you don't have that much money! Try again later!`%\"");
  MorePause(env);
}

// Settles the model and the price first, then the name, then pays and re-models in one change of
// the records. The price rests on the type held at the start, so the change goes ahead only if the
// disk still shows that type.
Next UpgradeHouse(Game& game) {
  Env& env = game.env;
  WriteColourLine(env, "  `2You have decided that you desire a bigger house.  So deciding, you find");
  WriteColourLine(env, "  yourself here.");
  KitWriteLine(env);
  KitWriteLine(env);
  WriteColourLine(env, "  `%\"`0Welcome back my friend!  Have you decided on another model? I thought you");
  WriteColourLine(env, "  might after buying that little thing.  Basically, you have these options open:");
  KitWriteLine(env);
  ShowHouseList(game);
  WriteColourLine(env, "  `2(`0P`2) Peruse The Selection");
  KitWriteLine(env);
  WriteColour(env, "`2Your choice, `0" + game.host.name + "`2? [`5N`2]evermind:`% ");
  const std::string answer = KitReadLine(env);
  if (answer == "P" || answer == "p") {
    HousePriceList(game);
    return Next::kOfficeAgain;
  }
  const int type = HouseNumberAnswer(answer);
  if (!OnSale(game, type)) {
    WriteColourLine(env, "`%\"`0That's ok!  Come back when you've made a decision!");
    MorePause(env);
    return Next::kMainStreet;
  }
  // Remembered for the price difference and for the comparison with the disk when the caller pays.
  const int16_t old_type = game.resident.house_type;
  if (type == old_type) {
    WriteColourLine(env, "`%\"`0That's pretty funny!  That *IS* your house!  Come back when you're not joking.`%\"");
    MorePause(env);
    return Next::kMainStreet;
  }
  const HouseType& chosen = game.house_table[type];
  if (chosen.for_unmarried == 0 && !game.is_married) {
    WriteColourLine(env, "`%\"`0Sorry!  We only sell that model to married couples.  Try again.`%\"");
    MorePause(env);
    return Next::kOfficeAgain;
  }
  // A cheaper model costs the difference too.
  int64_t cost = static_cast<int64_t>(chosen.cost) - HouseCost(game, old_type);
  // Going from a model of 20,000 to one of 5,000 gives -15,000, which is charged as 15,000. A cost
  // that is never negative also means that paying can never add gold.
  if (cost < 0) cost = -cost;
  WriteColourLine(env, "`%\"`0Excellent choice!  The cost to upgrade is `$" + Num(cost) + "`0.");
  if (AskKey(env, "Are you sure you wish to continue?`%\" `2[`5N`2]:`% ", "Y", 'N') == 'N') {
    WriteColourLine(env, "`%\"`0Well, that is your choice.  I hope you change your mind!  Good day!`%\"");
    MorePause(env);
    return Next::kMainStreet;
  }
  // An early look at the disk's gold spares a caller who cannot pay the naming questions. It
  // reserves nothing, so the change below tests the gold again.
  RefreshCallerRecords(game, TownFiles::kHost);
  if (game.host.gold < cost) {
    NoMoneyForUpgrade(env);
    return Next::kMainStreet;
  }
  WriteColourLine(env, "`%\"`0Excellent!  It will take a day to upgrade your house, however.");
  WriteColourLine(env, "Until then have fun!`%\"");
  MorePause(env);
  // Asked before the change begins, so that no waiting for the caller's typing falls inside it.
  const std::string name = AskHouseName(game);
  WriteColourLine(env, "`2You thank the man and eagerly await the building of your new home.  You");
  WriteColourLine(env, "head back to the town square.");
  MorePause(env);

  const bool shared = !game.married_to_host_character && chosen.for_unmarried == 0 && game.is_married;
  // The value -1 stands for no spouse to update. The later tests for a number of at least 0 cover
  // both a house that is not shared and a spouse without a number.
  const int16_t spouse = shared ? SpouseNumber(game) : -1;
  bool house_changed = false;
  const bool paid = ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& records) {
    HostPlayer& host = records.CallerHost();
    ResidentRecord& r = records.CallerResident();
    // The spouse may have re-modelled the shared house on another node meanwhile.
    if (r.owns_house == 0 || r.building != 0 || r.house_type != old_type) {
      house_changed = true;
      return false;
    }
    if (host.gold < cost) return false;
    // Cost lies between 0 and the gold in hand at this point, so the result fits the 32-bit field
    // and cannot fall below zero.
    host.gold = static_cast<int32_t>(host.gold - cost);
    r.house_name = name;
    r.building = 1;
    r.house_type = static_cast<int16_t>(type);
    if (spouse >= 0) {
      ResidentRecord& copy = records.Resident(spouse);
      copy.building = 1;
      copy.house_type = static_cast<int16_t>(type);
    }
    return true;
  });
  if (house_changed) return Next::kOfficeAgain;
  if (!paid) {
    NoMoneyForUpgrade(env);
    return Next::kMainStreet;
  }
  // Reached only after the change succeeded, so neither the type in memory nor the mail to the
  // spouse announces a re-model that was refused.
  game.house = chosen;
  if (spouse >= 0) SendMessage(env, spouse, Message::kHouseRemodelled, game.host.name);
  return Next::kMainStreet;
}

// The office from its header: the deal the caller picks, or the reason
// there is none.
Next OfficeRound(Game& game) {
  Env& env = game.env;
  // Another node may have changed the house since the visit began.
  RefreshCallerRecords(game, TownFiles::kBoth);
  ShowHeader(env, "  `$Buying a New House");
  // These two tests choose the message the caller sees. They do not replace the ones inside the
  // changes, because the record can move on while the caller is answering.
  if (game.resident.building != 0) {
    WriteColourLine(env, "`2You realize that you are already upgrading/building a house.  You cannot");
    WriteColourLine(env, "start a new house or sell your house until your old one is finished.");
    MorePause(env);
    return Next::kMainStreet;
  }
  // Nothing to sell, and a re-model would be paid for without a house to show.
  if (game.resident.owns_house == 0) {
    WriteColourLine(env, "`2You no longer own a house in Welkmore; there is nothing to sell or upgrade.");
    MorePause(env);
    return Next::kMainStreet;
  }
  WriteColour(env, "`2Would you like to [`0B`2]uy a House or [`0S`2]ell yours?:`% ");
  const char key = UpperKey(env.KitReadKey());
  EchoKey(env, key);
  if (key == 'S') return SellHouse(game);
  if (key == 'B') return UpgradeHouse(game);
  WriteColourLine(env, "`2You decide not to change your house status just yet.");
  MorePause(env);
  return Next::kMainStreet;
}

void ShowHouseDetails(Env& env, const HouseType& house) {
  env.KitClearScreen();
  KitWriteLine(env);
  KitWriteLine(env);
  WriteColourLine(env, "                          `$" + house.name);
  WriteColour(env, "                  ");
  WriteHeaderRule(env);
  KitWriteLine(env);
  WriteColourLine(env, "            `2Price for a `$" + house.name + " `2is `#" + Num(house.cost) + " `2Gold");
  WriteColourLine(env, "            `2Maximum Gold Storage is `9" + Num(house.max_safe_gold) + " `2Coins");
  WriteColourLine(env, "            `2Maximum Gem Storage is `!" + Num(house.max_safe_gems) + " `2Gems");
  KitWriteLine(env);
  WriteColourLine(env, "            `2Available to NonMarried Players? `0" + YesNoText(house.for_unmarried));
  KitWriteLine(env);
  WriteColourLine(env, "                    `2These Additions Available?");
  // Each row pairs a label with a pointer to the HouseType field that allows the addition, so one
  // loop prints them all and a further addition needs only its own row.
  const struct {
    const char* label;
    uint8_t HouseType::*allowed;
  } additions[] = {
      {"            `2Garage            ? `0", &HouseType::allows_garage},
      {"            `2Surveillance Room ? `0", &HouseType::allows_surveillance},
      {"            `2Kidsrooms         ? `0", &HouseType::allows_kids_rooms},
      {"            `2Pool/Sauna        ? `0", &HouseType::allows_pool},
      {"            `2Game Room         ? `0", &HouseType::allows_game_room},
      {"            `2Training Room     ? `0", &HouseType::allows_training_room},
      {"            `2Garden            ? `0", &HouseType::allows_garden},
      {"            `2Security System   ? `0", &HouseType::allows_security},
  };
  for (const auto& addition : additions) {
    WriteColourLine(env, std::string(addition.label) + YesNoText(house.*addition.allowed));
  }
}

}  // namespace

void RealEstateOffice(Game& game) {
  // Each round reports back instead of calling the office again, so repeated refusals do not pile
  // up calls on the stack.
  while (OfficeRound(game) == Next::kOfficeAgain) {
  }
}

void HousePriceList(Game& game) {
  Env& env = game.env;
  while (true) {
    env.KitClearScreen();
    KitWriteLine(env);
    WriteColourLine(env, "`%\"`0Ahh... you wish to see what we have to offer!  Very well, take a look.`%\"");
    KitWriteLine(env);
    ShowHouseList(game);
    KitWriteLine(env);
    WriteColour(env, "`2Your choice, `0" + game.host.name + "`2? [`5N`2]evermind:`% ");
    // Enter takes the offered Nevermind here.
    const std::string answer = KitReadLine(env);
    // The empty answer is caught first because HouseNumberAnswer would read it as house 0.
    const int type = answer.empty() ? -1 : HouseNumberAnswer(answer);
    if (type < 0) {
      WriteColourLine(env, "`%\"`0That's ok!  Come back when you've made a decision!");
      MorePause(env);
      return;
    }
    // Shown whether or not the type is on sale.
    ShowHouseDetails(env, game.house_table[type]);
    MorePause(env);
  }
}

void ShowHouseList(Game& game) {
  for (int i = 0; i < kMaxHouseTypes; ++i) {
    const HouseType& house = game.house_table[i];
    // The number shown is the table index, and the typed answer is used as that same index. Types
    // not on sale therefore leave gaps, and the list must not be renumbered.
    if (house.available != 0) WriteColourLine(game.env, "  `2(`0" + Num(i) + "`2) " + house.name);
    // Pauses after the eleventh table entry, counted by index, so it comes even when that entry is
    // not on sale.
    if (i == 10) MorePause(game.env);
  }
}

bool OnSale(const Game& game, int type) {
  // The bounds are tested before the table is read, so callers may pass the -1 that stands for a
  // cancelled choice.
  return type >= 0 && type < kMaxHouseTypes && game.house_table[type].available != 0;
}

// Sorts the answer three ways: N or a number outside the table gives -1, a number inside it gives
// itself, and anything that is not a number gives 0. So "7" gives 7, "-3" gives -1, and both "7a"
// and the empty answer give 0. A caller that wants Enter to cancel must test for it beforehand.
int HouseNumberAnswer(std::string_view answer) {
  if (answer == "N" || answer == "n") return -1;
  std::string_view digits = answer;
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // This check runs before the parsing so that text which is no number (0) stays apart from a
  // number too large to parse (-1).
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  int64_t value = 0;
  // Digits beyond any integer still name a number outside 0..25.
  if (!ParseKitNumber(answer, &value)) return -1;
  return value >= 0 && value < kMaxHouseTypes ? static_cast<int>(value) : -1;
}

// Only asks and returns the text; storing it is left to the caller's own change of the records. An
// empty name is passed on as it is.
std::string AskHouseName(Game& game) {
  Env& env = game.env;
  WriteColourLine(env, "`%\"`0Oh Yes.  Just one more thing, you need to choose a name for your new abode.");
  WriteColour(env, "What will that be?`%\"`2(30 chars max):`5 ");
  std::string name = KitReadLine(env, 30);
  KitWriteLine(env);
  WriteColourLine(env, "`%\"`0Very good then.  You can change it later should you decide to.`%\"");
  return name;
}

}  // namespace welk
