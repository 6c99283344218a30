#include "game/day_change.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "store/errors.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "store/mail.h"
#include "store/move_journal.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "game/caller_store.h"
#include "game/termination_log.h"

namespace welk {
namespace {

constexpr size_t kDayKeyLength = 80;
constexpr int32_t kInterestCeiling = 100000000;

int DaySum(const LocalTime& date) { return date.year + date.month + date.day; }

// The mail files are bare names in LORD's directory: one reading of it
// serves the whole batch (files.h says why that stays correct). A mail that
// cannot be written is logged and the others still go out: each is a
// separate file, and one resident's broken file is no reason to keep the
// thugs' news from the others.
void SendThugMails(Env& env, const std::vector<ThugMail>& mails) {
  ScopedDirectoryNames lord_directory("");
  for (const ThugMail& mail : mails) {
    try {
      SendMessage(env, mail.player, mail.message);
    } catch (const InternalError& error) {
      LogNotice(env, {"Welkmore: the day's thug mail to player " + Num(mail.player) + " was not sent: " +
                          MailFileName(mail.player) + " cannot be written (" + error.what() + ")."});
    }
  }
}

constexpr char kDayLeft[] = "the day is left to the next visit.";

// wtime.dat's bytes as they are, nullopt when there is no such file.
std::optional<std::vector<uint8_t>> DayKeyBytes(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  return ReadRawFile(path);
}

// The third line of wtime.dat once a clock behind the stored day was
// reported: a new day's file has two lines, so the mark goes with the day.
constexpr char kBehindReported[] = "clock behind reported";

// A clock behind the day already given changes nothing. It is reported once
// per stored day, the first time: the mark is kept in wtime.dat, the town's
// one record of the day, read under its lock at every start anyway (ERROR.LOG
// may be cut or deleted by the sysop, and reading it at every start grows
// with it). Nodes a minute apart over midnight meet this at every visit of
// the slower one until its midnight.
void ReportClockBehind(Env& env, const std::string& path, const std::vector<std::string>& stored,
                       const LocalTime& today) {
  if (stored.size() >= 3 && stored[2] == kBehindReported) return;
  LogNotice(env, {"Welkmore: the clock's date " + DateLine(today) + " is earlier than the day already given, " +
                  stored[1] + " (" + path + "); no day change until the clock passes it."});
  try {
    WriteTextLines(path, {stored[0], stored[1], kBehindReported});
  } catch (const InternalError&) {
    // Unmarked, the next start reports it again; nothing else depends on it.
  }
}


// The day's walk of wplayer.dat, built but not published: the old file's
// bytes, the new file written and flushed beside it, the thug mails.
struct BuiltWalk {
  std::vector<uint8_t> old_bytes;
  std::vector<uint8_t> new_bytes;
  std::optional<PendingReplacement> walked;
  std::vector<ThugMail> mails;
};

// Builds the walk; the caller holds the lock of wplayer.dat. One read and
// one new file: published, every resident has the day's changes, or none.
BuiltWalk BuildWalk(Game& game, const std::string& path) {
  BuiltWalk walk;
  walk.old_bytes = ReadRawFile(path);
  std::vector<uint8_t> bytes = walk.old_bytes;
  constexpr size_t kSize = ResidentRecord::kSize;
  if (bytes.size() < kSize * kMaxPlayers) {
    WELK_RAISE(kErrReadPastEof, path + " record " + Num(static_cast<int64_t>(bytes.size() / kSize)));
  }
  for (int n = 0; n < kMaxPlayers; ++n) {
    uint8_t* image = bytes.data() + static_cast<size_t>(n) * kSize;
    ResidentRecord resident = DecodeResident(image);
    const ThugVisit thugs = ApplyDailyChanges(resident, game.config.max_house_level);
    const auto encoded = Encode(resident);
    std::copy(encoded.begin(), encoded.end(), image);
    const auto player = static_cast<int16_t>(n);
    if (thugs == ThugVisit::kDraggedOut) walk.mails.push_back({player, Message::kThugs});
    if (thugs == ThugVisit::kScaredAway) walk.mails.push_back({player, Message::kThugsScaredAway});
  }
  walk.walked.emplace(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  walk.new_bytes = std::move(bytes);
  return walk;
}

// The journal's part of wplayer.dat: the records the walk changes, as they were.
JournalPart WalkPart(const BuiltWalk& walk, const std::string& path, const std::string& lock) {
  JournalPart part;
  part.data_file = ResolveFileName(path);
  part.lock_file = lock;
  part.record_size = ResidentRecord::kSize;
  part.fresh = walk.walked->fresh();
  const std::vector<uint8_t>& now = walk.new_bytes;
  constexpr size_t kSize = ResidentRecord::kSize;
  for (int n = 0; n < kMaxPlayers; ++n) {
    const auto at = static_cast<ptrdiff_t>(static_cast<size_t>(n) * kSize);
    if (!std::equal(now.begin() + at, now.begin() + at + kSize, walk.old_bytes.begin() + at)) {
      part.records[n].assign(walk.old_bytes.begin() + at, walk.old_bytes.begin() + at + kSize);
    }
  }
  return part;
}

}  // namespace

void WalkResidents(Game& game, std::vector<ThugMail>* mails) {
  const std::string path = ResidentPath(game);
  ScopedLock lock(game.env, path, true);
  BuiltWalk walk = BuildWalk(game, path);
  walk.walked->Commit();
  mails->insert(mails->end(), walk.mails.begin(), walk.mails.end());
}

std::string DayKey(const LocalTime& date) { return Num(DaySum(date)); }

std::string DateLine(const LocalTime& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::optional<int64_t> DayNumber(std::string_view date_line) {
  if (date_line.size() != 10 || date_line[4] != '-' || date_line[7] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (date_line[i] < '0' || date_line[i] > '9') return std::nullopt;
  }
  auto digits = [&](size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) value = value * 10 + (date_line[i] - '0');
    return value;
  };
  const int year = digits(0, 4);
  const int month = digits(5, 2);
  const int day = digits(8, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Days from 1970-01-01 in the proleptic Gregorian calendar (the
  // civil-from-days count with March as the year's first month).
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<int64_t>(era) * 146097 + day_of_era - 719468;
}

DayVerdict JudgeDay(const std::vector<std::string>& day_file, const LocalTime& today) {
  if (day_file.size() < 2) {
    // A file without the date (an older version's) is judged by the sum.
    const std::string key = day_file.empty() ? std::string() : day_file[0].substr(0, kDayKeyLength);
    return key == DayKey(today) ? DayVerdict::kSameDay : DayVerdict::kNewDay;
  }
  const std::optional<int64_t> stored = DayNumber(day_file[1]);
  const std::optional<int64_t> now = DayNumber(DateLine(today));
  if (!stored || !now) return day_file[1] == DateLine(today) ? DayVerdict::kSameDay : DayVerdict::kNewDay;
  if (*now > *stored) return DayVerdict::kNewDay;
  if (*now == *stored) return DayVerdict::kSameDay;
  // One day back is a clock a little behind another node's, or one set back
  // over midnight: that day was given. Further back, the stored day came
  // from a clock that ran ahead and was put right; waiting for it would
  // freeze the town.
  return *stored - *now > 1 ? DayVerdict::kStoredAhead : DayVerdict::kClockBehind;
}

int32_t WithInterest(int32_t balance) {
  if (balance <= 0 || balance >= kInterestCeiling) return balance;
  // balance x 1.05 with an exact half rounded down, in whole numbers.
  return static_cast<int32_t>((static_cast<int64_t>(balance) * 105 + 49) / 100);
}

ThugVisit ApplyDailyChanges(ResidentRecord& r, int16_t max_house_level) {
  r.prayed = 0;
  r.building = 0;
  r.visited_dark_area = 0;
  r.confessed = 0;
  r.seen_priest = 0;
  r.game_room_used = 0;
  r.garden_used = 0;
  if (r.training_count > 6) r.training_count = 0;
  ThugVisit thugs = ThugVisit::kNone;
  if (r.host_level > max_house_level) {
    if (r.has_security != 0) {
      thugs = ThugVisit::kScaredAway;
    } else {
      r.at_home = 0;
      thugs = ThugVisit::kDraggedOut;
    }
  }
  r.bank_gold = WithInterest(r.bank_gold);
  return thugs;
}

void DayChange(Game& game) {
  Env& env = game.env;
  const LocalTime today = env.Now();
  const std::string path = DayKeyPath(game);
  ScopedLock day_lock(env, path, false);
  // wtime.dat as it is, or nothing the first run ever, which starts on
  // "yesterday" and so is a new day. The read tells a missing file: no
  // look before it.
  const std::optional<std::vector<std::string>> stored = ReadTextLines(path);
  const DayVerdict verdict = JudgeDay(stored.value_or(std::vector<std::string>{Num(DaySum(today) - 1)}), today);
  if (verdict == DayVerdict::kSameDay) return;
  if (verdict == DayVerdict::kClockBehind) {
    ReportClockBehind(env, path, *stored, today);
    return;
  }
  for (const std::string& dir : {game.module_dir, CurrentDirectory()}) RemoveStrayReplacements(dir, kStrayReplacementAge);

  game.config.host_dir = CurrentDirectory();
  StoreCallerConfig(game);
  // The day key and the new wplayer.dat are published together or not at
  // all, through a journal (move_journal.h) under both files' locks: the
  // new wplayer.dat and the new key are written and flushed beside the old
  // ones, the journal of both (the old key, the records the day changes)
  // is written, then the key and wplayer.dat are renamed into place and
  // the journal removed. A kill, a share that goes away or a lost lock at
  // any moment before the journal's removal leaves the journal to whoever
  // takes the lock next (another node, or this node's next start), who
  // puts both files back: the day is then given by the next start, once.
  //
  // A node that froze here (its share stopped answering) and lost its
  // locks meanwhile publishes nothing: before each rename it checks that
  // both locks are still its own and that the day key is still the one it
  // read; another node broke them and gave the day, which stands. A
  // breaker removes the new files a frozen node left, so its late rename
  // finds nothing.
  const std::string resident_path = ResidentPath(game);
  const std::string key_text = DayKey(today) + "\r\n" + DateLine(today) + "\r\n";
  const std::optional<std::vector<uint8_t>> key_before = DayKeyBytes(path);
  const std::vector<uint8_t> key_after(key_text.begin(), key_text.end());
  // Another node took a lock, or changed the day key from `key`, while
  // this one waited.
  auto overtaken = [&](const std::optional<std::vector<uint8_t>>& key) -> std::optional<std::string> {
    if (const std::optional<std::string> lost = LostLock()) return "another node took the lock " + *lost;
    if (DayKeyBytes(path) != key) return "another node changed " + path;
    return std::nullopt;
  };
  std::vector<ThugMail> mails;
  try {
    ScopedLock walk_lock(env, resident_path, true);
    BuiltWalk walk = BuildWalk(game, resident_path);
    PendingReplacement key(path, key_text);
    JournalPart key_part;
    key_part.data_file = ResolveFileName(path);
    key_part.lock_file = day_lock.file();
    key_part.whole = key_before;
    key_part.fresh = key.fresh();
    MoveJournal journal({key_part, WalkPart(walk, resident_path, walk_lock.file())});
    std::optional<std::string> why_not = overtaken(key_before);
    if (!why_not) {
      journal.Write();
      why_not = overtaken(key_before);
    }
    if (!why_not) {
      key.Commit();
      why_not = overtaken(key_after);
    }
    if (!why_not) {
      walk.walked->Commit();
      if (!journal.Commit()) why_not = "another node took the lock " + day_lock.file();
    }
    if (why_not) {
      journal.GiveUp({true, true});
      LogNotice(env, {"Welkmore: this node's day change was dropped: " + *why_not + " meanwhile; its day stands."});
      return;
    }
    mails = std::move(walk.mails);
  } catch (const InternalError& error) {
    // A file too short is no failed write: every start would meet it.
    if (error.error_number == kErrReadPastEof) throw;
    // A late rename whose new file another node removed when it broke the
    // locks of this frozen one: that node's day stands.
    std::optional<std::string> why_not;
    if (const std::optional<std::string> lost = LostLock()) why_not = "another node took the lock " + *lost;
    try {
      const std::optional<std::vector<uint8_t>> now = DayKeyBytes(path);
      if (!why_not && now != key_before && now != key_after) why_not = "another node changed " + path;
    } catch (const InternalError&) {
      // The share is gone: the failure is this node's to report.
    }
    if (why_not) {
      LogNotice(env, {"Welkmore: this node's day change was dropped: " + *why_not + " meanwhile; its day stands."});
      return;
    }
    // The journal (given up as the walk ends) has put back whatever was
    // published, or left it for the next start to put back.
    LogNotice(env, {"Welkmore: the day change could not be written (" + std::string(error.what()) + "); " +
                        kDayLeft});
    return;
  }
  if (verdict == DayVerdict::kStoredAhead) {
    LogNotice(env, {"Welkmore: " + path + " held the day " + (*stored)[1] + ", more than a day after the clock's " +
                    DateLine(today) + " (a clock that ran ahead and was put right): today's day was given and stored."});
  }
  game.bulletins_stale = true;  // the day they show
  // The day's mails come from the node whose day was published, once: the
  // key on the disk must still be the one it wrote.
  if (DayKeyBytes(path) != key_after) return;
  SendThugMails(env, mails);
}

}  // namespace welk
