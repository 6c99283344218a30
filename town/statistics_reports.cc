// The three report screens: a player's sheet, Welkmore's houses and LORD's
// village. All of them read the tables of the start-up; nothing here reads
// or writes a file.
#include <cstdint>
#include <string>

#include "store/errors.h"
#include "kit/text.h"
#include "game/screen.h"
#include "town/statistics_shop.h"

namespace welk {
namespace {

// The largest sum a 32-bit gold field can show; beyond it the report says
// "TONS AND TONS".
constexpr int64_t kMostGoldShown = 2147483647;

constexpr std::string_view kDeletedAccount = "Deleted Account";

// Row n of the host table holds a player: not an empty slot (nor a row past
// player.dat's end, which is all zero), not an account LORD deleted.
bool HoldsPlayer(const Game& game, int n) {
  if (n < 0 || n >= kMaxPlayers) return false;
  const std::string& name = game.host_table[n].name;
  return !name.empty() && name != kDeletedAccount;
}

// Player n is married to a player who is married to n again: a couple both
// records agree on.
bool InCouple(const Game& game, int n) {
  if (!HoldsPlayer(game, n)) return false;
  const int16_t spouse = game.host_table[n].married_to;
  return spouse != n && HoldsPlayer(game, spouse) && game.host_table[spouse].married_to == n;
}

// Resident n's house is the copy a couple shares with a spouse of a lower
// number, who counts it: both are a couple and hold the same house.
bool SpouseCountsHouse(const Game& game, int n) {
  if (!InCouple(game, n)) return false;
  const int16_t spouse = game.host_table[n].married_to;
  if (spouse > n) return false;
  const ResidentRecord& mine = game.resident_table[n];
  const ResidentRecord& theirs = game.resident_table[spouse];
  return mine.owns_house != 0 && theirs.owns_house != 0 && mine.house_type == theirs.house_type &&
         mine.house_name == theirs.house_name;
}

// A skill line of the sheet, left out when neither the skill nor its uses
// are at least 1. Both are unsigned bytes: a skill of 200 is 200 points.
void WriteSkillLine(Env& env, std::string_view label, uint8_t skill, std::string_view uses_label,
                    uint8_t uses) {
  if (skill < 1 && uses < 1) return;
  const std::string shown = skill == 0 ? "NONE" : Num(skill);
  WriteColourLine(env, std::string("  `2") + std::string(label) + ": `0" + shown + "         `2" +
                           std::string(uses_label) + ":(`0" + Num(uses) + "`2)");
}

std::string ClassName(uint8_t player_class) {
  switch (player_class) {
    case 1:
      return "Death Knight";
    case 2:
      return "The Mystical";
    case 3:
      return "The Theiving";
    default:
      // LORD knows three classes; a record edited to anything else names none.
      return "no particular";
  }
}

// "  `$" + sum + tail, or TONS AND TONS + the same place when the sum does
// not fit the 32-bit field it is the sum of.
void WriteGoldSum(Env& env, int64_t sum, std::string_view place) {
  if (sum > kMostGoldShown) {
    WriteColourLine(env, "  `$TONS AND TONS `2of gold is stored in " + std::string(place) + ".");
  } else {
    WriteColourLine(env, "  `$" + Num(sum) + " `2total gold is stored in " + std::string(place) + ".");
  }
}

}  // namespace

void ShowPlayerStats(Game& game, int16_t p) {
  Env& env = game.env;
  if (p < 0 || p >= kMaxPlayers) WELK_RAISE(kErrRangeCheck, "player " + std::to_string(p));
  HostPlayer h = game.host_table[p];
  // The caller's own gold on hand is the visit's, after every payment made.
  if (p == game.player_number) h.gold = game.host.gold;
  env.KitClearScreen();
  KitWriteLine(env);
  KitWriteLine(env);
  WriteColourLine(env, "  `%" + h.name + "`2's stats...");
  for (int i = 0; i < 37; ++i) WriteColour(env, "`2-`0=");
  WriteColourLine(env, "`2-");

  WriteColourLine(env, "  `2Experience   : `0" + Num(h.experience));
  WriteColourLine(env, "  `2Level        : `0" + Num(h.level));
  WriteColourLine(env, "  `2Forest Fights: `0" + Num(h.forest_fights));
  WriteColourLine(env, "  `2Gold in Hand : `0" + Num(h.gold));
  WriteColourLine(env, "  `2Weapon       : `0" + h.weapon_name);
  WriteColourLine(env, "  `2Armour       : `0" + h.armour_name);
  WriteColourLine(env, "  `2Charm        : `0" + Num(h.charm));

  // The right column stands beside the left one on the sysop's screen only;
  // the caller's terminal gets it below.
  const std::string right[] = {
      "`2Hit Points         :(`0" + Num(h.hit_points) + " `2of `0" + Num(h.hit_max) + "`2)",
      "`2Player Fights Left : `0" + Num(h.player_fights),
      "`2Gold In Bank       : `0" + Num(h.bank),
      "`2Attack Strength    : `0" + Num(h.strength),
      "`2Defensive Strength : `0" + Num(h.defense),
      "`2Gems               : `0" + Num(h.gems),
  };
  int row = 6;
  for (const std::string& line : right) {
    env.LocalGotoXY(36, row++);
    WriteColourLine(env, line);
  }
  KitWriteLine(env);

  // A spouse number no row holds a player for (an edited record, a LORD
  // reset) names nobody.
  if (HoldsPlayer(game, h.married_to)) {
    WriteColourLine(env, "  `%" + h.name + " `2is married to `%" + game.host_table[h.married_to].name +
                             "`2.");
    KitWriteLine(env);
  }
  if (h.kids >= 1) {
    WriteColourLine(env, "  `%" + h.name + " `2has `0" + Num(h.kids) + " `2children.");
    KitWriteLine(env);
  }
  WriteSkillLine(env, "Death Knight Skills", h.death_knight_skill, "Uses Today", h.death_knight_uses);
  WriteSkillLine(env, "The Mystical Skills", h.mystical_skill, "Use Points", h.mystical_uses);
  WriteSkillLine(env, "The Theiving Skills", h.thieving_skill, "Uses Today", h.thieving_uses);
  KitWriteLine(env);
  WriteColourLine(env, "  `%" + h.name + " `0is currently interested in `%" + ClassName(h.player_class) +
                           " `0skills.");
  KitWriteLine(env);
  MorePause(env);
}

void ShowWelkmoreStats(Game& game) {
  Env& env = game.env;
  ShowHeader(env, "  `$LORD Welkmore Statistics");
  KitWriteLine(env);
  int houses = 0;
  int64_t safe_gold = 0, safe_gems = 0, bank_gold = 0;
  int additions[8] = {};
  for (int n = 0; n < kMaxPlayers; ++n) {
    const ResidentRecord& r = game.resident_table[n];
    // A couple's house is one house with one safe, kept in both records.
    const bool shared_copy = SpouseCountsHouse(game, n);
    if (r.bank_gold > 0) bank_gold += r.bank_gold;
    if (shared_copy) continue;
    if (r.owns_house) ++houses;
    // Negative balances come only from an edited record and count as none.
    if (r.safe_gold > 0) safe_gold += r.safe_gold;
    if (r.safe_gems > 0) safe_gems += r.safe_gems;
    const uint8_t flags[8] = {r.has_garage, r.has_surveillance, r.has_kids_rooms,
                              r.has_pool,   r.has_game_room,    r.has_training_room,
                              r.has_garden, r.has_security};
    for (int i = 0; i < 8; ++i) additions[i] += flags[i] ? 1 : 0;
  }
  WriteColourLine(env, "  `2There are currently `$" + Num(houses) + " `2houses in Welkmore.");
  WriteGoldSum(env, safe_gold, "houses");
  WriteColourLine(env, "  `$" + Num(safe_gems) + " `2total gems are stored in houses.");
  WriteGoldSum(env, bank_gold, "the bank");
  KitWriteLine(env);
  static constexpr std::string_view kAdditionTexts[8] = {
      " `2houses have Garages.",       " `2houses have Surveillance Rooms.",
      " `2houses have Kids rooms.",    " `2houses have Pools/Saunas.",
      " `2houses have Game rooms.",    " `2houses have Training rooms.",
      " `2houses have Gardens.",       " `2houses have Security systems.",
  };
  for (int i = 0; i < 8; ++i) {
    WriteColourLine(env, "  `@" + Num(additions[i]) + std::string(kAdditionTexts[i]));
  }
  KitWriteLine(env);
  MorePause(env);
}

void ShowVillageStats(Game& game) {
  Env& env = game.env;
  ShowHeader(env, "  `$The Village of LORD Statistics");
  KitWriteLine(env);
  int active = 0, female = 0, knights = 0, mages = 0, thieves = 0, married = 0;
  int at_inn = 0, dead = 0;
  int64_t kids = 0, bank = 0;
  for (int n = 0; n < kMaxPlayers; ++n) {
    if (!HoldsPlayer(game, n)) continue;
    const HostPlayer& h = game.host_table[n];
    ++active;
    if (InCouple(game, n)) ++married;
    if (h.sex == kHostYes) ++female;
    if (h.player_class == 1) ++knights;
    if (h.player_class == 2) ++mages;
    if (h.player_class == 3) ++thieves;
    if (h.kids > 1) kids += h.kids;
    if (h.at_inn == kHostYes) ++at_inn;
    if (h.dead == kHostYes) ++dead;
    if (h.bank > 0) bank += h.bank;
  }
  WriteColourLine(env, "  `2Total Active Players: `0" + Num(active));
  WriteColourLine(env, "  `#" + Num(female) + " `2are female, the rest male (assumably).");
  WriteColourLine(env, "  `#" + Num(knights) + " `2are currently Death Knights.");
  WriteColourLine(env, "  `#" + Num(mages) + " `2are currently Mages.");
  WriteColourLine(env, "  `#" + Num(thieves) + " `2are currently Theives.");
  WriteColourLine(env, "  `@" + Num(married) + " `2are currently married.");
  WriteColourLine(env, "  `@" + Num(kids) + " `2kids are running about the town.");
  KitWriteLine(env);
  WriteColourLine(env, "  `$" + Num(at_inn) + " `2are currently sleeping in the inn.");
  WriteColourLine(env, "  `$" + Num(dead) + " `2are currently `4DEAD`2.");
  if (bank > kMostGoldShown) {
    WriteColourLine(env, "  `$TONS AND TONS `2of gold is stored in Ye Olde Bank.");
  } else {
    WriteColourLine(env, "  `$" + Num(bank) + " `2gold is stored in Ye Olde Bank.");
  }
  MorePause(env);
}

}  // namespace welk
