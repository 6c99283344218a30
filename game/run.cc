#include "game/run.h"

#include <memory>

#include "store/errors.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "game/bulletins.h"
#include "game/day_change.h"
#include "game/exit_write_back.h"
#include "game/house_status.h"
#include "game/screen.h"
#include "game/tables.h"
#include "game/termination_log.h"

namespace welk {
namespace {

constexpr int kMaxNode = 255;
// The widest line of a start-up refusal: the screen's 80 columns but the last.
constexpr size_t kRefusalWidth = 79;

// The kit read the file for the caller's minutes: its lines serve here too.
void ReadDropFile(Game& game) {
  const std::string name = "info." + game.node;
  const auto lines = game.env.KitInfoLines();
  if (!lines) WELK_RAISE(kErrFileNotFound, "read " + name);
  for (size_t i = 0; i < game.drop_lines.size() && i < lines->size(); ++i) {
    game.drop_lines[i] = (*lines)[i].substr(0, kDropLineLength);
  }
}

// A refusal at start-up, before anything was loaded: the caller and the
// sysop both see `lines`, wrapped to the screen (the kit keeps them readable
// a moment), and ERROR.LOG in LORD's directory keeps them unwrapped, since
// the BBS may clear the screen at once. Nothing is written back.
void RefuseStart(Env& env, const std::vector<std::string>& lines) {
  env.BeginRefusal();
  // A line as wide as the screen would wrap on its own on some terminals
  // and leave a blank line after it on others.
  for (const std::string& line : lines) {
    for (const std::string& part : WrapColourText(ShownText(line), kRefusalWidth)) WriteLocalLine(env, part);
  }
  env.EndRefusal();
  std::vector<std::string> entry = {"Date : " + LogDate(env.Now())};
  for (const std::string& line : lines) entry.push_back(ShownText(StripColour(line)));
  entry.emplace_back(48, '-');
  try {
    AppendTextLines(kTerminationLogName, entry);
  } catch (const InternalError&) {
    // The lines were shown; the end comes all the same.
  }
}

// A welkmo.dat shorter than its record holds no configuration to load (an
// older version emptied it when killed during the exit's store; a copy may
// be cut short). The sysop is told what is wrong and how to mend it instead
// of a bare read past the end.
[[noreturn]] void DamagedConfigNotice(Game& game, const std::string& path, int64_t size) {
  RefuseStart(game.env, {"Welkmore: " + path + " is damaged: it holds " + Num(size) + " of its " +
                             Num(ConfigRecord::kSize) + " bytes.",
                         "Delete it and run WelCfg, which writes a new one; then set the options again (key 5)."});
  throw ProgramEnd{0};
}

ConfigRecord LoadConfig(Game& game) {
  const std::string path = ConfigPath(game);
  ScopedLock lock(game.env, path, true);
  const std::vector<uint8_t> bytes = ReadRawFile(path);
  if (bytes.size() < ConfigRecord::kSize) {
    DamagedConfigNotice(game, path, static_cast<int64_t>(bytes.size()));
  }
  return DecodeConfig(bytes.data());
}

void LoadCallerRecords(Game& game) {
  game.config = game.config_base = LoadConfig(game);
  game.config_loaded = true;
  LoadTables(game);
}

// LORD's day counter went backwards: LORD was reset and the town stays
// closed until the sysop resets it too.
void CheckHostDay(Game& game) {
  const auto line = ReadFirstLine("time.dat");
  if (!line) WELK_RAISE(kErrFileNotFound, "read time.dat");
  const int64_t day = WholeNumber(*line).value_or(0);
  if (day < game.config.host_day) HostResetNotice(game.env);
  game.config.host_day = Clamped<int16_t>(day);
}

// Steps from the caller's number to the town.
void Play(Game& game, const TownDoors& town) {
  Env& env = game.env;
  const std::optional<int16_t> player = DropFilePlayer(game.drop_lines[0]);
  if (!player) {
    // Reading anything else as a number would play another player's
    // account, or reach past the files.
    RefuseStart(env, {"Welkmore: line 1 of LORD's drop file info." + game.node + " is \"" + game.drop_lines[0] +
                          "\", which names no player; only 0-149 are valid."});
    throw ProgramEnd{0};
  }
  game.player_number = *player;
  LoadCallerRecords(game);
  game.is_married = game.host.married_to != -1;
  CheckHostMarriage(game, game.host.sex);
  VersionScreen(env);
  DayChange(game);
  HouseStatusCheck(game);
  RefreshBulletins(game);  // a new day, a forced sale
  CheckHostDay(game);
  town.wake_up(game);
  town.enter_town(game);
}

}  // namespace

std::optional<int64_t> WholeNumber(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  int64_t value = 0;
  if (text.find('$') != std::string_view::npos || !ParseKitNumber(text, &value)) return std::nullopt;
  return value;
}

std::optional<int16_t> DropFilePlayer(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  int value = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value >= kMaxPlayers) return std::nullopt;  // also keeps a long line from overflowing
  }
  return static_cast<int16_t>(value);
}

std::optional<int> NodeNumber(std::string_view argument) {
  if (argument.empty() || argument.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : argument) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxNode) return std::nullopt;
  return value;
}

KitSettings GameKitSettings(int node, std::string_view caller_name_line) {
  KitSettings settings;
  settings.node = node;
  settings.status_foreground = 14;
  settings.status_background = 1;
  settings.time_limit_notice = "**** TIMEOUT ****";
  settings.program_name = std::string(kProgramName);
  settings.caller_name = StripColour(caller_name_line).substr(0, 30);
  settings.local_ansi = true;
  return settings;
}

void CheckHostMarriage(Game& game, uint8_t sex) {
  if (game.is_married) return;
  const auto file = FindFile(sex == kHostYes ? "MARBARD.DAT" : "MARRAGE.DAT");
  if (!file) return;
  const auto line = ReadFirstLine(*file);
  if (!line) WELK_RAISE(kErrFileNotFound, "read " + *file);
  // An empty or garbled file names nobody (not player 0).
  const auto spouse = WholeNumber(*line);
  const bool married = spouse && *spouse == game.player_number;
  game.is_married = married;
  game.married_to_host_character = married;
}

void VersionScreen(Env& env) {
  env.KitClearScreen();
  KitWriteLine(env);
  KitWriteLine(env);
  WriteColourLine(env, "`0LORD Welkmore   `!Version 2.00!");
  WriteHeaderRule(env);
  KitWriteLine(env);
  WriteColourLine(env, "`@Thanks also to all those who put in bug reports!");
  WriteHeaderRule(env);
  MorePause(env);
}

void HostResetNotice(Env& env) {
  WriteColourLine(env, "`2LORD has recently been reset.  In order to ensure that there is no");
  WriteColourLine(env, "hoarding from game to game and that players don't end up with more stuff");
  WriteColourLine(env, "than they are supposed to have, `0LORD Welkmore `2will not be playable until");
  WriteColourLine(env, "your SysOp uses WelCfg Option #9 -- Reset LORD Welkmore Players.  Please");
  WriteColourLine(env, "let them know that they need to run this.");
  MorePause(env);
  throw ProgramEnd{0};
}

int RunGame(const std::vector<std::string>& args, Env& env, const TownDoors& town,
            const std::optional<std::string>& module_dir) {
  const std::string node = args.empty() ? std::string() : args[0];
  const std::optional<int> node_number = NodeNumber(node);
  if (!node_number) {
    RefuseStart(env, {"`0LORD Welkmore: `2You must run this program through LORD."});
    return 0;
  }
  auto game = std::make_unique<Game>(env);
  game->node = node;

  // Until the drop file is read there is nothing to write back: an end here
  // is just the end, after an error with its entry on the console and in
  // ERROR.LOG (the kit has moved its console off the caller's stream).
  try {
    game->module_dir = WithSeparator(module_dir ? *module_dir : ProgramDirectory());
    env.KitStart("node" + node + ".dat");
    ReadDropFile(*game);
    env.ApplyKitSettings(GameKitSettings(*node_number, game->drop_lines[5]));
  } catch (const KitRefusal& refusal) {
    RefuseStart(env, {"Welkmore: " + refusal.line});
    return 0;
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  } catch (const std::exception& failure) {
    const auto* known = dynamic_cast<const InternalError*>(&failure);
    const InternalError error = known != nullptr ? *known : AsInternalError(failure);
    RefuseStart(env, {"Run-time error " + Num(error.error_number) + ": " + ErrorDescription(error)});
    return 0;
  }

  RunEnd end;
  try {
    Play(*game, town);
  } catch (const MissingDataFile& missing) {
    // The sysop has the notice; the caller learns that the visit ends.
    end.exit_code = missing.exit_code;
    TellCallerOfError(env);
  } catch (const ProgramEnd& program_end) {
    end.exit_code = program_end.exit_code;
  } catch (const InternalError& error) {
    end.error = error;
  } catch (const std::exception& failure) {
    end.error = AsInternalError(failure);
  }
  if (end.error) TellCallerOfError(env);
  return ExitWriteBack(*game, end);
}

}  // namespace welk
