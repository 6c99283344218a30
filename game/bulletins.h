// The town's bulletins: its public scores for the BBS's bulletin menu and the
// board's web page.
//
// Four files with the same content: "welkmore.ans" (CP437 with ANSI colours
// in LORD's palette, at most 79 columns), "welkmore.asc" (the same without
// the colours), "welkmore.htm" (one self-contained UTF-8 page: no script, no
// outside resource) and "welkmore.json" (the data, with a format version).
// They show the residents with a house ranked by what the house and its
// additions cost (a couple once, on one line), the Most Wanted Poster's list
// and the town's totals; nothing the statistics shop sells (no safe, bank or
// gem figure). Names are caller-typed text: every format gets each character
// escaped for it, colour codes become colours (ANSI, HTML) or vanish (ASCII,
// JSON), control characters become "?".
//
// The four files are replaced whole (files.h PendingReplacement): all four
// new files are written first, the renames come last, so a reader (another
// node, the web server) always meets a whole old or a whole new file. The
// tables are read under their locks and the files written after the locks
// are released. Whether and where they are written are the sysop's options,
// kept in a small text file beside the data files ("wbulletn.cfg"); without
// it they are written into the module directory.
#ifndef WELKMORE_GAME_BULLETINS_H_
#define WELKMORE_GAME_BULLETINS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/env.h"
#include "game/game.h"

namespace welk {

inline constexpr std::string_view kBulletinOptionsFileName = "wbulletn.cfg";
inline constexpr int kBulletinJsonVersion = 1;
// The four files, in the order they are renamed into place.
inline constexpr std::string_view kBulletinFileNames[] = {"welkmore.ans", "welkmore.asc", "welkmore.htm",
                                                          "welkmore.json"};

struct BulletinOptions {
  bool enabled = true;
  std::string dir;  // where the files go; "" is the module directory
};

// Why `dir` cannot take the bulletins, or nullopt when it can: "" (the
// module directory) or an absolute path without control characters, of at
// most 255 characters, that names an existing directory.
std::optional<std::string> BulletinDirProblem(const std::string& dir);

// The options file's contents, read as "name=value" lines ("bulletins" on or
// off, "bulletin_dir" a directory; "#" starts a comment). No file gives the
// defaults. A line that names no option, a value that is not one, or a
// directory BulletinDirProblem refuses makes the result nullopt with
// `*problem` saying why: a sysop's mistake writes nothing rather than
// writing somewhere else.
std::optional<BulletinOptions> ReadBulletinOptions(const std::string& module_dir, std::string* problem);
// Replaces the options file with `options`.
void WriteBulletinOptions(const std::string& module_dir, const BulletinOptions& options);
// The directory the files go into, ending with the separator.
std::string BulletinDirectory(const std::string& module_dir, const BulletinOptions& options);

// One house of the town's list.
struct BulletinHouse {
  int rank = 0;
  std::vector<std::string> owners;  // one player, or a couple; colour-coded as stored
  std::string house_name;           // colour-coded as stored
  std::string house_type;           // the type's name, colour-coded
  std::vector<std::string_view> additions;  // the ones built, in the menu's order
  int64_t worth = 0;                // the type's price plus the additions'
  bool being_built = false;         // ordered today, finished at the next day change
};

struct BulletinCriminal {
  std::string name;  // colour-coded as stored
  int16_t crimes = 0;
};

struct Bulletin {
  std::string day;  // the date of the last day change ("YYYY-MM-DD"), "" before the first
  std::vector<BulletinHouse> houses;
  std::vector<BulletinCriminal> wanted;
  int residents = 0;  // players living in a house
  int couples = 0;    // houses a married couple shares
};

// The bulletin of the tables. A resident has a house when the record owns
// one of the 26 types and belongs to a LORD player (not a deleted account).
// Spouses whose records name each other and both own a house are one couple,
// listed once under the lower player number. Houses are ranked by worth,
// highest first; equal worth keeps player-number order.
Bulletin BuildBulletin(const HostTable& hosts, const ResidentTable& residents, const HouseTable& houses,
                       const std::string& day);

// The four files' contents.
std::string BulletinAnsi(const Bulletin& bulletin);
std::string BulletinAscii(const Bulletin& bulletin);
std::string BulletinHtml(const Bulletin& bulletin);
std::string BulletinJson(const Bulletin& bulletin);

// The bulletin of the files as they are now: LORD's "player.dat" in
// `host_dir`, the module's "wplayer.dat", "houses.dat" and "wtime.dat" in
// `module_dir`, each read under its lock. Raises an internal error when one
// is missing or cannot be read.
Bulletin ReadBulletin(Env& env, const std::string& host_dir, const std::string& module_dir);

enum class BulletinsWritten { kWritten, kUnchanged, kSwitchedOff };

// Reads the options and the files and writes the four bulletins into their
// directory; with `only_when_changed`, only when one of the four would come
// out different from what is there. `*dir`, when given, gets the directory.
// Raises an internal error when the options are wrong or a file cannot be
// read or written; nothing of the old files is lost then.
BulletinsWritten WriteBulletins(Env& env, const std::string& host_dir, const std::string& module_dir,
                                bool only_when_changed, std::string* dir = nullptr);

// Whether a resident record stored as `after` over `before` changes what the
// bulletins show: the house, its name, type and additions, whether it is
// still being built, the marriage, the crimes.
bool ChangesBulletins(const ResidentRecord& before, const ResidentRecord& after);

// For the game (a start after the day's maintenance, the end of a visit):
// when `game.bulletins_stale`, WriteBulletins of the files as they are now
// when their content changed, LORD's directory being the current one, and
// the flag cleared. A failure is logged (console and ERROR.LOG) and never
// ends or fails the visit.
void RefreshBulletins(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_BULLETINS_H_
