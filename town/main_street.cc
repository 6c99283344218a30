// Main Street, the hub of the town, and the first-visit street of a caller
// without a house.
#include "town/main_street.h"

#include "kit/env.h"
#include "kit/text.h"
#include "town/church.h"
#include "town/first_bank.h"
#include "town/house_menu.h"
#include "town/law_center.h"
#include "town/model_cottage.h"
#include "town/real_estate_office.h"
#include "game/screen.h"
#include "town/statistics_shop.h"

namespace welk {
namespace {

// Works from the caller's record already in memory, without a fresh read of the disk. The building
// test comes first, so an owner whose house is still being built is told to wait and gets neither
// to the ownership test nor into the house.
void GoHome(Game& game, const StreetPlaces& places) {
  Env& env = game.env;
  if (game.resident.building != 0) {
    WriteColourLine(env, "`2I'm sorry, but your house is still in production.  Try back tomorrow.");
    MorePause(env);
    return;
  }
  // A caller who sold the house on this visit is still on this street; the
  // house menu is for owners only (it reads the type's safe limits).
  if (game.resident.owns_house == 0) {
    WriteColourLine(env, "`2You no longer own a house in Welkmore.");
    MorePause(env);
    return;
  }
  places.house(game);
}

}  // namespace

// The entries must follow the field order of StreetPlaces. The fields share one type, so two
// swapped entries would still compile and send a key to the wrong place. The static table is built
// on the first call and kept, so the returned reference stays valid.
const StreetPlaces& TownPlaces() {
  static const StreetPlaces places{HouseMenu, RealEstateOffice, ChurchOfTheWarrior,
                                   LawCenter, StatisticsShop,   FirstBank};
  return places;
}

void WalkIntoTown(Game& game, const StreetPlaces& places) {
  // at_home is read again after the house because the stay there can clear it. If it is still set
  // the visit is over; if it was cleared the caller walks on to a street.
  if (game.resident.at_home != 0) {
    places.house(game);
    if (game.resident.at_home != 0) return;
  }
  // MainStreet does not return, so no else is needed: the next line is reached only by a caller
  // without a house.
  if (game.resident.owns_house != 0) MainStreet(game, places);
  FirstVisitStreet(game);
}

void MainStreet(Game& game, const StreetPlaces& places) {
  Env& env = game.env;
  // Ownership is not tested in this loop. A caller who sells the house stays here, and GoHome and
  // the real estate office each turn such a caller away themselves.
  while (true) {
    ShowHeader(env, "  `$MainStreet");
    WriteColourLine(env, "  Upon finding the ending of the path, you come to the mainstreet of your");
    WriteColourLine(env, "  new town of residence.  Children are playing in yards while housewives are");
    WriteColourLine(env, "  are home cleaning house for the return of their warriors(as are house-");
    WriteColourLine(env, "  husbands!)");
    KitWriteLine(env);
    WriteColourLine(env, "  `0(`2Y`0)`2our House               `0(`2B`0)`2uy/Sell a House");
    WriteColourLine(env, "  `0(`2C`0)`2hurch of the Warrior    `0(`2H`0)`2ead to the Law Center");
    WriteColourLine(env, "  `0(`2S`0)`2tatistics Shop          `0(`2F`0)`2irst Bank of Welkmore");
    WriteColourLine(env, "  `0(`2R`0)`2eturn to the main LORD Town");
    KitWriteLine(env);
    const char key = AskKey(env, "  `2Where do you wish to go, `0" + game.host.name + "`2? [`5R`2]:`% ",
                            "YBCHSF", 'R');
    switch (key) {
      case 'Y': GoHome(game, places); break;
      case 'B': places.real_estate(game); break;
      case 'C': places.church(game); break;
      case 'H': places.law_center(game); break;
      case 'S': places.statistics(game); break;
      case 'F': places.bank(game); break;
      // R has no case of its own and lands here. The breaks above leave only the switch, so this
      // throw is the street's own way out and what keeps the [[noreturn]] promise.
      default: throw ProgramEnd{0};
    }
  }
}

void MainStreet(Game& game) { MainStreet(game, TownPlaces()); }

void FirstVisitStreet(Game& game) {
  Env& env = game.env;
  ShowHeader(env, "  `$Main Street");
  WriteColourLine(env, "  `2After walking along a path in the forest you come upon what appears to be");
  WriteColourLine(env, "  another town!  Upon closer examination you notice that there is a cottage");
  WriteColourLine(env, "  upon which a sign entitled 'Model' is placed.");
  KitWriteLine(env);
  WriteColourLine(env, "  `0(`2G`0)`2o to the Model");
  WriteColourLine(env, "  `0(`4R`0)`2eturn to Town");
  KitWriteLine(env);
  // The prompt offers G, but only G itself goes in.
  const char key =
      AskKey(env, "  `2Where do you wish to go, `0" + game.host.name + "`2? [`5G`2]:`% ", "G", 'R');
  KitWriteLine(env);
  if (key == 'R') {
    WriteColourLine(env, "`2Deciding that you weren't sure enough of this place, you head back");
    WriteColourLine(env, "towards town and normal, everyday things.");
    MorePause(env);
    throw ProgramEnd{0};
  }
  WriteColourLine(env, "`2Intrigued by the house with the sign 'Model' you proceed towards it.");
  WriteColourLine(env, "You quickly reach the entrance to the cottage...");
  MorePause(env);
  ModelCottage(game);
}

}  // namespace welk
