#include "game/house_status.h"

#include "store/files.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "game/shared_house.h"
#include "game/town_records.h"

namespace welk {
namespace {

// Half the cost of house type `type`, halves away from zero; 0 for a type
// without an entry.
int64_t HalfPrice(const HouseTable& houses, int16_t type) {
  if (type < 0 || type >= kMaxHouseTypes) return 0;
  const int64_t cost = houses[type].cost;
  return (cost + (cost >= 0 ? 1 : -1)) / 2;
}

// The house taken away, paid out on the disk's values as one move (a thief
// or the former spouse's own forced sale may have emptied the safe since
// the visit began). The house is written first: an end between the two
// files loses the payout, never pays it twice.
void ForcedSale(Game& game, int16_t spouse) {
  Env& env = game.env;
  MorePause(env);
  int32_t payout = 0;
  ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kResident, [&](TownRecords& records) {
    HostPlayer& host = records.CallerHost();
    ResidentRecord& r = records.CallerResident();
    payout = ForcedSalePayout(game.house_table, r);
    host.gold = Clamped<int32_t>(static_cast<int64_t>(host.gold) + payout);
    PocketSafeGems(host, r.safe_gems);
    // Until this sale the former spouse's copy held the same safe: what was
    // paid out of it leaves that copy too. A payout cut to the half paid
    // none of the safe's gold.
    const int16_t former = FormerSpouseCopy(records, game.player_number);
    if (former >= 0) {
      const bool safe_paid =
          payout == int64_t{r.safe_gold} + r.bank_gold + HalfPrice(game.house_table, r.house_type);
      ChangeHouseCopy(records.Resident(former),
                      SafeMove(safe_paid ? -int64_t{r.safe_gold} : 0, -int64_t{r.safe_gems}));
    }
    r.house_type = kNoHouse;
    r.owns_house = 0;
    r.safe_gems = 0;
    r.safe_gold = 0;
    r.bank_gold = 0;
    r.house_name = "`7Unused";
    r.horse_in_garage = 0;
    r.on_crime_team = 0;
    r.has_garage = r.has_surveillance = r.has_kids_rooms = r.has_pool = 0;
    r.has_game_room = r.has_training_room = r.has_garden = r.has_security = 0;
    r.spare_addition = 0;
    r.married_to = spouse;
    return true;
  });
  game.house = HouseType{};  // the sold house's type no longer belongs to the caller
  WriteColourLine(env, "`2You sold your house for `$" + Num(payout) + " `2gold.");
  MorePause(env);
}

void ProductionQuestion(Env& env) {
  WriteColourLine(env, "`2Your house is still in production.  Do you wish to enter Welkmore anyway?");
  WriteColour(env, "`2[`5N`2]:`% ");
  const char key = env.KitReadKey();
  const bool yes = key == 'Y' || key == 'y';
  WriteColourLine(env, yes ? "Y" : "N");
  if (!yes) {
    WriteColourLine(env, "`2You realize that there probably isn't anything to do there without your");
    WriteColourLine(env, "house so you leave back to the main town...");
    MorePause(env);
    throw ProgramEnd{0};
  }
  WriteColourLine(env, "`2Perhaps there is else to do at Welkmore even though your house isn't");
  WriteColourLine(env, "finished.  You proceed to enter the new town...");
  MorePause(env);
}

// A couple who bought their shared house before the purchase recorded the
// spouses hold it with "none" recorded. While the marriage lasts both are
// recorded now, in one move, when the spouse's record holds the same house,
// so that a divorce sells both copies and pays the safe once instead of
// leaving each former spouse the whole of it.
void RecordSharedHouseSpouses(Game& game, int16_t spouse) {
  if (spouse < 0 || spouse >= kMaxPlayers || spouse == game.player_number || game.resident.owns_house == 0) return;
  ChangeTownRecords(game, TownFiles::kResident, WriteFirst::kResident, [&](TownRecords& records) {
    ResidentRecord& mine = records.CallerResident();
    ResidentRecord& theirs = records.Resident(spouse);
    if (mine.owns_house == 0 || theirs.owns_house == 0 || mine.married_to != -1 || theirs.married_to != -1 ||
        theirs.house_type != mine.house_type || theirs.house_name != mine.house_name) {
      return false;
    }
    mine.married_to = spouse;
    theirs.married_to = game.player_number;
    return true;
  });
}

}  // namespace

int32_t ForcedSalePayout(const HouseTable& houses, const ResidentRecord& r) {
  const int64_t half = HalfPrice(houses, r.house_type);
  const int64_t sum = static_cast<int64_t>(r.safe_gold) + r.bank_gold + half;
  // The sum wraps like the 32-bit arithmetic the payout is defined in.
  const auto wrapped = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
  return wrapped <= 0 ? static_cast<int32_t>(half) : wrapped;
}

void HouseStatusCheck(Game& game) {
  Env& env = game.env;
  const std::string path = ResidentPath(game);
  if (!FileExists(path)) return;
  // The day change may have just rewritten this record on disk.
  game.resident = LoadRecord<ResidentRecord>(env, path, game.player_number, true);
  game.resident_base = game.resident;
  game.resident_loaded = true;
  ResidentRecord& r = game.resident;
  r.name = game.host.name.substr(0, 20);
  r.host_level = game.host.level;

  const int16_t stored = r.married_to;
  const int16_t current = game.host.married_to;
  if (stored != current) {
    // Nothing to sell: a spouse recorded with a house since sold at the
    // office. The record forgets that spouse, as a sale would, without a
    // word of a house the caller no longer has.
    if (r.owns_house == 0) {
      if (stored != -1) r.married_to = current;
      return;
    }
    if (stored == -1) {
      RecordSharedHouseSpouses(game, current);
      return;
    }
    if (stored >= 0 && current == -1) {
      WriteColourLine(env, "`%\"`0You've split from your spouse!  We can't allow you to have your current");
      WriteColourLine(env, "house anymore!  But I'll tell you what I'm gonna do.  You can have half the");
      WriteColourLine(env, "value of your house!`%\"");
    } else {
      WriteColourLine(env, "`%\"`0You've gotten a new spouse!  We can't allow you to keep that house, it's");
      WriteColourLine(env, "not fair!  You'll have to sell your house!`%\"");
    }
    ForcedSale(game, current);
    return;
  }
  if (r.building != 0) ProductionQuestion(env);
}

}  // namespace welk
