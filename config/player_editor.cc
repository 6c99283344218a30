// Key 6: the resident records of "wplayer.dat", one at a time.
#include "store/files.h"
#include "kit/text.h"
#include "config/config_tool.h"
#include "config/record_editor.h"

namespace welk {
namespace {

// P is followed by R because Q is the screen's key for quitting. Both Edit and MergeEdits use the
// table, so a flag listed here can be changed and is also stored.
constexpr FlagKey<ResidentRecord> kFlagKeys[] = {
    {'1', &ResidentRecord::owns_house},        {'2', &ResidentRecord::at_home},
    {'5', &ResidentRecord::on_crime_team},     {'A', &ResidentRecord::building},
    {'D', &ResidentRecord::seen_priest},       {'E', &ResidentRecord::confessed},
    {'F', &ResidentRecord::visited_dark_area}, {'G', &ResidentRecord::prayed},
    {'M', &ResidentRecord::has_garage},        {'N', &ResidentRecord::has_surveillance},
    {'O', &ResidentRecord::has_kids_rooms},    {'P', &ResidentRecord::has_pool},
    {'R', &ResidentRecord::has_game_room},     {'S', &ResidentRecord::has_training_room},
    {'T', &ResidentRecord::has_garden},        {'U', &ResidentRecord::has_security},
};

// The number tables are separate because each holds one field type, 16 bits here and 32 bits for
// the gold. MergeEdits must be given both.
constexpr NumberKey<ResidentRecord, int16_t> kShortKeys[] = {
    {'6', "`2Enter new ammount: `%", &ResidentRecord::crimes},
    {'7', "`2Enter new user(0-149): `%", &ResidentRecord::last_stolen},
    {'8', "`2Enter new user(0-149): `%", &ResidentRecord::last_robbed},
    {'C', "`2Enter new ammount: `%", &ResidentRecord::safe_gems},
};
constexpr NumberKey<ResidentRecord, int32_t> kLongKeys[] = {
    {'B', "`2Enter new ammount: `%", &ResidentRecord::safe_gold},
};

char DrawAndAsk(Env& env, ResidentRecord& r, int number) {
  // A resident of house type 99 cannot own a house. The rule runs at every drawing, so it takes
  // effect after key 3 has set 99, and it undoes key 1 on such a record before the screen shows
  // it. This is why the record is not const here.
  if (r.house_type == kNoHouse) r.owns_house = 0;
  env.LocalClearScreen();
  WriteLocalLine(env);
  WriteLocalLine(env);
  WriteLocalLine(env, "                     `%***** `0Player Editor `%*****");
  WriteLocalLine(env);
  WriteLocalLine(env, "  `2(`0X`2) Player Name         : `0" + r.name);
  // The line before has already moved the cursor to row 6. This one goes back to row 5 for the
  // right half and ends on row 6 again, so the next left line needs no position. The pairs below
  // work the same way, and their row numbers must follow any line added above.
  WriteLocalLineAt(env, 43, 5, " `2 `0 `2  Player #      : " + Num(number));
  WriteLocalLine(env, "  `2(`01`2) Own a House         ? `0" + YesNoText(r.owns_house));
  WriteLocalLineAt(env, 43, 6, " `2 `0 `2  Married To    : " + Num(r.married_to));
  WriteLocalLine(env, "  `2(`02`2) In the House        ? " + YesNoText(r.at_home));
  WriteLocalLineAt(env, 43, 7, " `2 `0 `2  LORD Level    : " + Num(r.host_level));
  WriteLocalLine(env, "  `2(`03`2) House Type          : `0" + Num(r.house_type));
  WriteLocalLineAt(env, 43, 8, " `2(`0A`2) Building House? " + YesNoText(r.building));
  WriteLocalLine(env, "  `2(`04`2) House Name          : `0" + r.house_name);
  WriteLocalLineAt(env, 43, 9, " `2(`0B`2) Gold In House : `0" + Num(r.safe_gold));
  // Row 10 has no left half; without this line the entries that follow would be a row too high for
  // their right halves.
  WriteLocalLineAt(env, 43, 10, " `2(`0C`2) Gems in House : `0" + Num(r.safe_gems));
  WriteLocalLine(env, "  `2(`05`2) Member of Crime Team? " + YesNoText(r.on_crime_team));
  WriteLocalLineAt(env, 43, 11, " `2(`0D`2) Seen Priest   ? " + YesNoText(r.seen_priest));
  WriteLocalLine(env, "  `2(`06`2) # of Crimes Comitted: `0" + Num(r.crimes));
  WriteLocalLineAt(env, 43, 12, " `2(`0E`2) Confessed     ? " + YesNoText(r.confessed));
  WriteLocalLine(env, "  `2(`07`2) Player Last Stolen  : `0" + Num(r.last_stolen));
  WriteLocalLineAt(env, 43, 13, " `2(`0F`2) VistedDarkArea? " + YesNoText(r.visited_dark_area));
  WriteLocalLine(env, "  `2(`08`2) Player Last Robbed  : `0" + Num(r.last_robbed));
  WriteLocalLineAt(env, 43, 14, " `2(`0G`2) Prayed        ? " + YesNoText(r.prayed));
  WriteLocalLine(env, "    `2Has The Following Additions?");
  WriteLocalLine(env, "  `2(`0M`2) Garage       : `0" + YesNoText(r.has_garage));
  WriteLocalLine(env, "  `2(`0N`2) Surveillance : `0" + YesNoText(r.has_surveillance));
  WriteLocalLine(env, "  `2(`0O`2) Kids Rooms   : `0" + YesNoText(r.has_kids_rooms));
  WriteLocalLine(env, "  `2(`0P`2) Pool/Sauna   : `0" + YesNoText(r.has_pool));
  WriteLocalLine(env, "  `2(`0R`2) Game Room    : `0" + YesNoText(r.has_game_room));
  // Rows 16 to 19 lie beside M to P. Game Room alone takes row 20, so the record keys below start
  // at row 21.
  WriteLocalLineAt(env, 25, 16, "  `2(`0S`2) Training Room : `0" + YesNoText(r.has_training_room));
  WriteLocalLineAt(env, 25, 17, "  `2(`0T`2) Garden        : `0" + YesNoText(r.has_garden));
  WriteLocalLineAt(env, 25, 18, "  `2(`0U`2) SecuritySystem: `0" + YesNoText(r.has_security));
  WriteLocalLineAt(env, 25, 19, "  `2(`8V`2) `8Unused       `2: `0" + YesNoText(r.spare_addition));
  WriteLocalLineAt(env, 1, 21, "  `2(`0[`2) Previous Record");
  WriteLocalLineAt(env, 25, 21, "  `2(`0]`2) Next Record");
  WriteLocalLine(env);
  WriteLocalLine(env, "  `2(`4Q`2) Quit Player Editor");
  WriteLocalLine(env);
  WriteLocal(env, "  `2Editing Player [`5Q`2]: `#");
  return env.LocalReadKey();
}

// Asks until the number is valid, without repeating the question: 25 and 99 are taken, while 26 or
// 98 makes it wait for another line. The test is done on 64 bits, so the cast cannot change an
// accepted value.
int16_t AskHouseType(Env& env) {
  WriteLocalLine(env);
  WriteLocal(env, "`2Enter New House Type(0-25,99=NoHouse): `#");
  while (true) {
    const int64_t type = ParseDecimal(env.LocalReadLine(255));
    if ((type >= 0 && type < kMaxHouseTypes) || type == kNoHouse) return static_cast<int16_t>(type);
  }
}

void Edit(Env& env, ResidentRecord& r, char key) {
  // The tables are tried in turn and the first that knows the key ends the call. No key stands in
  // two tables or in the switch as well; a new one must keep to that, or its later entry would not
  // be reached.
  if (ToggleByKey(r, key, kFlagKeys) || EnterByKey(env, r, key, kShortKeys) ||
      EnterByKey(env, r, key, kLongKeys)) {
    return;
  }
  switch (key) {
    case 'X':
      WriteLocal(env, "`2Enter new name(30 chars): `%");
      r.name = TypedText(env.LocalReadLine(255), 20);
      break;
    // Only the type is set here. When it is 99, the next DrawAndAsk clears owns_house.
    case '3': r.house_type = AskHouseType(env); break;
    case '4':
      WriteLocal(env, "`2Enter new name(30 chars): `%");
      r.house_name = TypedText(env.LocalReadLine(255), 30);
      break;
    default: break;  // V and unknown keys: the screen is drawn again
  }
}

// Every field a key of the editor changes (owns_house also by the rule of
// house type 99).
void MergeEdits(ResidentRecord& disk, const ResidentRecord& mine, const ResidentRecord& base) {
  // Fields that the screen only shows, such as married_to and host_level, are not listed, so the
  // editor's copy of them does not replace what a playing node has stored meanwhile. A new
  // editable field must be added here or to a table.
  TakeChangedByKeys(disk, mine, base, kFlagKeys);
  TakeChangedByKeys(disk, mine, base, kShortKeys);
  TakeChangedByKeys(disk, mine, base, kLongKeys);
  // The two names share one member type, which a braced list in a loop requires; house_type has
  // another and gets its own call.
  for (auto field : {&ResidentRecord::name, &ResidentRecord::house_name}) {
    TakeChanged(disk, mine, base, field);
  }
  TakeChanged(disk, mine, base, &ResidentRecord::house_type);
}

}  // namespace

void PlayerEditor(ConfigTool& tool) {
  Env& env = tool.env;
  // Drawing, editing and merging are handed over as three separate steps. DrawAndAsk gets the
  // record by reference, as it may clear owns_house.
  EditRecords<ResidentRecord>(
      env, JoinPath(tool.module_dir, "wplayer.dat"), kMaxPlayers,
      [&](ResidentRecord& r, int number) { return DrawAndAsk(env, r, number); },
      [&](ResidentRecord& r, char key) { Edit(env, r, key); }, MergeEdits);
}

}  // namespace welk
