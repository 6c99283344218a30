// Key 5: the three game options of the configuration record.
#include "kit/text.h"
#include "config/config_tool.h"

namespace welk {
namespace {

// Flips a flag where the screen shows it.
void ToggleOnScreen(Env& env, uint8_t& flag, int row) {
  env.LocalGotoXY(53, row);
  if (flag != 0) {
    // The space after NO wipes out the last letter of a YES shown before.
    WriteLocal(env, "`0NO ");
    flag = 0;
  } else {
    WriteLocal(env, "`0YES");
    flag = 1;
  }
}

}  // namespace

// The range is tested on the 64-bit value, before the cast: 65537 would otherwise become 1 in 16
// bits and pass for a valid level.
bool SetMaxHouseLevel(ConfigRecord& config, int64_t level) {
  if (level < kLowestMaxHouseLevel || level > kHighestMaxHouseLevel) return false;
  config.max_house_level = static_cast<int16_t>(level);
  return true;
}

// Changes only the record in memory and writes no file itself. Any key other than 1, 2 and 3
// leaves the screen.
void OptionsScreen(ConfigTool& tool) {
  Env& env = tool.env;
  ConfigRecord& config = tool.config;
  while (true) {
    env.LocalClearScreen();
    WriteLocalLine(env);
    WriteLocalLine(env);
    WriteLocalLine(env, "                   `%***** `$LORD Welkmore Options `%*****");
    WriteLocalLine(env);
    WriteLocalLine(env, "            `0(`$1`0) `2Cheats On?                       : " + YesNoText(config.cheats_on));
    WriteLocalLine(env, "            `0(`$2`0) `2Track Crimes Commited?           : " + YesNoText(config.track_crimes));
    WriteLocalLine(env, "            `0(`$3`0) `2Maximum Level to Stay in a House : `0" + Num(config.max_house_level));
    WriteLocalLine(env);
    WriteLocalLine(env, "            `0(`%Q`0) `2Quit to Main");
    WriteLocalLine(env);
    WriteLocal(env, "`2What is your choice? [`5Q`2]:`% ");
    switch (env.LocalReadKey()) {
      case '1': ToggleOnScreen(env, config.cheats_on, 5); break;
      case '2': ToggleOnScreen(env, config.track_crimes, 6); break;
      case '3': {
        env.LocalGotoXY(52, 7);
        // Blanks the old number and steps back four columns, so that typing starts where the
        // number stood.
        WriteLocal(env, "    \b\b\b\b");
        // The result may be ignored: a level out of range leaves the old one, which the next
        // drawing shows again.
        SetMaxHouseLevel(config, ParseDecimal(env.LocalReadLine(255)));
        break;
      }
      default: return;
    }
  }
}

}  // namespace welk
