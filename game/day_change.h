// The town's daily maintenance, run once per calendar day at a start.
//
// The first start on a new day ends yesterday's house orders, clears the
// once-a-day flags of all 150 residents, sends the thugs to residents who
// have outgrown the town and pays the bank's interest. The day is recorded in
// module_dir + "wtime.dat": its first line is the day key (year + month + day
// as one sum, which other programs may read), its second line the date
// itself. Different dates can share a sum (3 Feb and 2 Mar 2027), so the
// date decides whenever it is there; a file without it is judged by the sum.
#ifndef WELKMORE_GAME_DAY_CHANGE_H_
#define WELKMORE_GAME_DAY_CHANGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/env.h"
#include "store/mail.h"
#include "store/records.h"
#include "game/game.h"

namespace welk {

// The day key: the decimal text of year + month + day.
std::string DayKey(const LocalTime& date);
// The date line: "YYYY-MM-DD".
std::string DateLine(const LocalTime& date);
// The day count (days since 1970-01-01) of a date line "YYYY-MM-DD";
// nullopt for any other text.
std::optional<int64_t> DayNumber(std::string_view date_line);

// What the lines of wtime.dat say about `today`.
enum class DayVerdict {
  kSameDay,      // today was given
  kNewDay,       // today is later than the stored day (or the file names no date)
  kClockBehind,  // today is the day before the stored one: nothing is given
  kStoredAhead,  // the stored day lies more than a day after today: today is given
};
// Each calendar day is given once whatever the clocks do: only a later date
// than the stored one is a new day. A file without the date line (an older
// version's) is judged by the sum: another sum is a new day.
DayVerdict JudgeDay(const std::vector<std::string>& day_file, const LocalTime& today);

// A balance with a day's interest of 5%, rounded to the nearest whole
// number with an exact half rounded down; balances of 0 or less and of
// 100,000,000 or more earn nothing.
int32_t WithInterest(int32_t balance);

// What the thugs did at a resident's house.
enum class ThugVisit { kNone, kDraggedOut, kScaredAway };

// The day's changes to one resident record: the daily flags, the training
// counter, the thugs (for a host level above `max_house_level`) and the
// interest.
ThugVisit ApplyDailyChanges(ResidentRecord& resident, int16_t max_house_level);

// A thug mail of the walk, sent once wplayer.dat is released.
struct ThugMail {
  int16_t player;
  Message message;
};

// Steps 0..149 of wplayer.dat through ApplyDailyChanges under the file's
// lock as one read of the file and one replacement of it, so every resident
// gets the day's changes or, after a failure or a kill, none does; then adds
// the thug mails to `mails`, to be sent once the lock is gone: each costs a
// lock and an append of its own, and other nodes break a lock held longer
// than ~450 ms. A file shorter than 150 records raises a read past the end
// and changes nothing; bytes behind record 149 are kept.
void WalkResidents(Game& game, std::vector<ThugMail>* mails);

// Runs the day's maintenance when today is a new day (JudgeDay). A clock
// behind the stored day changes nothing and is logged (console and
// ERROR.LOG) the first time for that stored day; a stored day more than a
// day ahead is logged, and today is given and stored. The test and the
// rewrite of wtime.dat, the walk and its mails happen under the lock of
// wtime.dat, so two nodes starting the same new day never both run it, and
// the second one starts after the first one's walk. The new day key and the
// new wplayer.dat are published together or not at all, through a journal
// of both (store/move_journal.h): a failure to write either file changes
// nothing, is logged (console and ERROR.LOG) and leaves the day to the next
// start, while the visit goes on; a kill or a share gone between the two
// leaves the journal, from which the next node to take either lock puts
// both back, so the day is neither lost nor given twice. A node that lost
// its locks or whose day key changed while it waited (it froze, and another
// node gave the day) publishes nothing and logs it. The thug mails are sent
// by the node whose day was published, when the day key is still its own;
// a thug mail that cannot be written is logged with its file's name and
// the other mails still go out.
void DayChange(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_DAY_CHANGE_H_
