#include "game/house_status.h"

#include "common/files.h"
#include "common/record_io.h"
#include "common/text.h"

namespace welk {
namespace {

void ForcedSale(Game& game, int16_t spouse) {
  Env& env = game.env;
  ResidentRecord& r = game.resident;
  MorePause(env);
  const int32_t payout = ForcedSalePayout(game.house_table, r);
  game.host.gold = Clamped<int32_t>(static_cast<int64_t>(game.host.gold) + payout);
  WriteColourLine(env, "`2You sold your house for `$" + Num(payout) + " `2gold.");
  MorePause(env);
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
  game.house = HouseType{};  // the sold house's type no longer belongs to the caller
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

}  // namespace

int32_t ForcedSalePayout(const HouseTable& houses, const ResidentRecord& r) {
  int64_t half = 0;
  if (r.house_type >= 0 && r.house_type < kMaxHouseTypes) {
    const int64_t cost = houses[r.house_type].cost;
    half = (cost + (cost >= 0 ? 1 : -1)) / 2;
  }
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
    if (stored == -1) return;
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
