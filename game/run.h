// One run of the module for one caller, from LORD's start to the return.
//
// LORD starts welkmo in its own directory with the node number as the only
// argument. The run starts the door kit, learns the caller from LORD's drop
// file, loads the caller's records and the tables, shows the version screen,
// runs the day's maintenance and the house check, stops after a reset of
// LORD, and hands over to the town (TownDoors). Every end after the drop file was read,
// however it comes, passes through the exit write-back (exit_write_back.h).
#ifndef WELKMORE_GAME_RUN_H_
#define WELKMORE_GAME_RUN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/env.h"
#include "game/game.h"

namespace welk {

inline constexpr std::string_view kProgramName = "LORD Welkmore v2.00";

// The number a text holds: leading and trailing blanks, an optional sign and
// decimal digits; nullopt for anything else.
std::optional<int64_t> WholeNumber(std::string_view text);

// The caller's player number from line 1 of LORD's drop file: decimal
// digits with blanks around them, 0..149; nullopt for anything else (an
// empty line, letters, a sign, "1e3", "0x1", a larger number), which names
// no player.
std::optional<int16_t> DropFilePlayer(std::string_view line);

// The node argument's value: one to three decimal digits, 0..255. The
// argument becomes part of file names, so nothing else is accepted.
std::optional<int> NodeNumber(std::string_view argument);

// The door kit's settings for this node and the caller's name line of the
// drop file.
KitSettings GameKitSettings(int node, std::string_view caller_name_line);

// For a caller not married to a player: whether LORD's own character is the
// spouse, from "MARBARD.DAT" (female callers, sex 5) or "MARRAGE.DAT".
void CheckHostMarriage(Game& game, uint8_t sex);

// The start-up screen.
void VersionScreen(Env& env);

// The notice that LORD was reset; ends the program.
[[noreturn]] void HostResetNotice(Env& env);

// Where the run hands over to the town, whose places sit above the run
// (town/town.h gives them). Both return to the run, which then ends the
// program (exit code 0); any place may also end it at once by throwing
// ProgramEnd.
struct TownDoors {
  void (*wake_up)(Game&);     // waking up at home; returns when the caller
                              // wakes or was not asleep
  void (*enter_town)(Game&);  // Main Street and the places; returns when the
                              // caller leaves
};

// The whole run; `args` are the command-line arguments after the program
// name; `town` the places it hands over to. Returns the process exit code: 0 for every end the system decides
// (also after a handled internal error), 255 after an outside stop.
// `module_dir` replaces the program file's directory (tests and benchmarks
// run from a program elsewhere).
int RunGame(const std::vector<std::string>& args, Env& env, const TownDoors& town,
            const std::optional<std::string>& module_dir = std::nullopt);

}  // namespace welk

#endif  // WELKMORE_GAME_RUN_H_
