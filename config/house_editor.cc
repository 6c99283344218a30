// Key 7: the house types of "houses.dat", one at a time.
#include <cstddef>

#include "store/files.h"
#include "kit/text.h"
#include "config/config_tool.h"
#include "config/record_editor.h"

namespace welk {
namespace {

// Edit toggles by this table and MergeEdits stores by it, so a flag added here is both editable
// and saved. Only its line in DrawAndAsk has to be written by hand.
constexpr FlagKey<HouseType> kFlagKeys[] = {
    {'3', &HouseType::for_unmarried},     {'6', &HouseType::available},
    {'A', &HouseType::allows_garage},     {'B', &HouseType::allows_surveillance},
    {'C', &HouseType::allows_kids_rooms}, {'D', &HouseType::allows_pool},
    {'E', &HouseType::allows_game_room},  {'F', &HouseType::allows_training_room},
    {'G', &HouseType::allows_garden},     {'H', &HouseType::allows_security},
};

// Gems are a 16-bit field, cost and gold 32-bit ones, and a table holds one field type. Code that
// handles the amounts therefore has to go through both tables, as EnterAmount and MergeEdits do.
constexpr NumberKey<HouseType, int16_t> kShortKeys[] = {
    {'4', "`2Enter New Max Gems: `$", &HouseType::max_safe_gems},
};
constexpr NumberKey<HouseType, int32_t> kLongKeys[] = {
    {'2', "`2Enter New Cost: `$", &HouseType::cost},
    {'5', "`2Enter New Max Gold: `$", &HouseType::max_safe_gold},
};

// Draws the whole record afresh and returns the key as it was read, without judging it. That is
// why Edit needs no screen update of its own: its changes show at the next drawing.
char DrawAndAsk(Env& env, const HouseType& h, int number) {
  env.LocalClearScreen();
  WriteLocalLine(env);
  WriteLocalLine(env);
  WriteLocalLine(env, "                     `%***** `0House  Editor `%*****");
  WriteLocalLine(env);
  WriteLocalLine(env, "  `2 `0 `2  House Type Number              : `@" + Num(number));
  WriteLocalLine(env, "  `2(`01`2) Default House Name             : `0" + h.name);
  WriteLocalLine(env, "  `2(`02`2) House Cost (In Gold)           : `$" + Num(h.cost));
  WriteLocalLine(env, "  `2(`03`2) Available to NonMarried Players? `0" + YesNoText(h.for_unmarried));
  WriteLocalLine(env, "  `2(`04`2) Maximum Gems In Safe           : `$" + Num(h.max_safe_gems));
  WriteLocalLine(env, "  `2(`05`2) Maximum Gold In Safe           : `$" + Num(h.max_safe_gold));
  WriteLocalLine(env, "  `2(`06`2) This House Available to Users  ? `0" + YesNoText(h.available));
  WriteLocalLine(env, "    `2Allow The Following Additions?");
  WriteLocalLine(env, "  `2(`0A`2) Garage       : `0" + YesNoText(h.allows_garage));
  WriteLocalLine(env, "  `2(`0B`2) Surveillance : `0" + YesNoText(h.allows_surveillance));
  WriteLocalLine(env, "  `2(`0C`2) Kids Rooms   : `0" + YesNoText(h.allows_kids_rooms));
  WriteLocalLine(env, "  `2(`0D`2) Pool/Sauna   : `0" + YesNoText(h.allows_pool));
  WriteLocalLine(env, "  `2(`0E`2) Game Room    : `0" + YesNoText(h.allows_game_room));
  // The two blank lines, the title and the lines after it put Garage on row 13, so these fixed
  // rows 13 to 16 lie beside A to D. A line inserted further up moves the left column but not
  // these, and the numbers must then be changed too.
  WriteLocalLineAt(env, 25, 13, "  `2(`0F`2) Training Room : `0" + YesNoText(h.allows_training_room));
  WriteLocalLineAt(env, 25, 14, "  `2(`0G`2) Garden        : `0" + YesNoText(h.allows_garden));
  WriteLocalLineAt(env, 25, 15, "  `2(`0H`2) SecuritySystem: `0" + YesNoText(h.allows_security));
  WriteLocalLineAt(env, 25, 16, "  `8(`8I`8) Unused        : `0" + YesNoText(h.spare));
  WriteLocalLineAt(env, 1, 18, "  `2(`0[`2) Previous Record");
  WriteLocalLineAt(env, 25, 18, "  `2(`0]`2) Next Record");
  WriteLocalLine(env);
  WriteLocalLine(env, "  `2(`4Q`2) Quit House Editor");
  WriteLocalLine(env);
  WriteLocal(env, "  `2Editing Houses [`5Q`2]: `#");
  const char key = env.LocalReadKey();
  // Ends the question's line, so that a prompt written by Edit starts on a line of its own.
  WriteLocalLine(env);
  return key;
}

// The field of `key` holds a value below 0.
template <typename Field, size_t N>
bool NegativeByKey(const HouseType& h, char key, const NumberKey<HouseType, Field> (&keys)[N]) {
  // Looks only at the field of the pressed key: a value below 0 that another field already holds
  // does not get this entry refused.
  for (const NumberKey<HouseType, Field>& k : keys) {
    if (k.key == key && h.*k.field < 0) return true;
  }
  return false;
}

// The cost and the safe's capacities are amounts: a negative cost would pay
// the buyer, a negative capacity make a safe nothing fits in. Such an entry
// is refused and the old value stays.
bool EnterAmount(Env& env, HouseType& h, char key) {
  // The entry goes into a copy, so a refusal needs no undoing. With a cost of 20000 and -5 typed
  // after key 2, entered.cost is -5 and h.cost is still 20000.
  HouseType entered = h;
  if (!EnterByKey(env, entered, key, kShortKeys) && !EnterByKey(env, entered, key, kLongKeys)) {
    // Neither table knows the key, so nothing was asked and Edit goes on to look for key 1.
    return false;
  }
  if (NegativeByKey(entered, key, kShortKeys) || NegativeByKey(entered, key, kLongKeys)) {
    WriteLocalLine(env, "`4An amount below 0 cannot be stored; the old value stays.");
    LocalMorePause(env);
  } else {
    h = entered;
  }
  // True means that the key was an amount key, not that the value was taken: a refused entry
  // returns true as well.
  return true;
}

// The tables come first and end the call when they know the key. The name is text, which no table
// covers, so key 1 is handled by itself.
void Edit(Env& env, HouseType& h, char key) {
  if (ToggleByKey(h, key, kFlagKeys) || EnterAmount(env, h, key)) return;
  if (key == '1') {
    WriteLocal(env, "`2Enter New House Name: `%");
    h.name = TypedText(env.LocalReadLine(255), 30);
    WriteLocalLine(env, "`2House Name Now - `0" + h.name);
    LocalMorePause(env);
  }
  // I and unknown keys change nothing: the screen is drawn again.
}

// Every field a key of the editor changes.
void MergeEdits(HouseType& disk, const HouseType& mine, const HouseType& base) {
  // A field missing here is not carried over to the record on disk, even if Edit changed it. The
  // tables cover flags and amounts and the name is added singly; `spare` is left out because no
  // key changes it.
  TakeChangedByKeys(disk, mine, base, kFlagKeys);
  TakeChangedByKeys(disk, mine, base, kShortKeys);
  TakeChangedByKeys(disk, mine, base, kLongKeys);
  TakeChanged(disk, mine, base, &HouseType::name);
}

}  // namespace

void HouseEditor(ConfigTool& tool) {
  Env& env = tool.env;
  // The callbacks receive only the record and the number or key, so the lambdas bring in the
  // console by capturing `env`.
  EditRecords<HouseType>(
      env, JoinPath(tool.module_dir, "houses.dat"), kMaxHouseTypes,
      [&](HouseType& h, int number) { return DrawAndAsk(env, h, number); },
      [&](HouseType& h, char key) { Edit(env, h, key); }, MergeEdits);
}

}  // namespace welk
