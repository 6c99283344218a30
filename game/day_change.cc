#include "game/day_change.h"

#include <algorithm>
#include <cstdio>

#include "common/errors.h"
#include "common/files.h"
#include "common/lock_file.h"
#include "common/mail.h"
#include "common/record_io.h"
#include "common/text.h"
#include "game/caller_store.h"

namespace welk {
namespace {

constexpr size_t kDayKeyLength = 80;
constexpr int32_t kInterestCeiling = 100000000;

int DaySum(const LocalTime& date) { return date.year + date.month + date.day; }

// The mail files are bare names in LORD's directory: one reading of it
// serves the whole batch (files.h says why that stays correct).
void SendThugMails(Env& env, const std::vector<ThugMail>& mails) {
  ScopedDirectoryNames lord_directory("");
  for (const ThugMail& mail : mails) SendMessage(env, mail.player, mail.message);
}

}  // namespace

void WalkResidents(Game& game, std::vector<ThugMail>* mails) {
  const std::string path = ResidentPath(game);
  ScopedLock lock(game.env, path, true);
  // One read and one replacement: a kill at any moment leaves every
  // resident with the day's changes or none with them.
  std::vector<uint8_t> bytes = ReadRawFile(path);
  constexpr size_t kSize = ResidentRecord::kSize;
  if (bytes.size() < kSize * kMaxPlayers) {
    WELK_RAISE(kErrReadPastEof, path + " record " + Num(static_cast<int64_t>(bytes.size() / kSize)));
  }
  std::vector<ThugMail> visited;
  for (int n = 0; n < kMaxPlayers; ++n) {
    uint8_t* image = bytes.data() + static_cast<size_t>(n) * kSize;
    ResidentRecord resident = DecodeResident(image);
    const ThugVisit thugs = ApplyDailyChanges(resident, game.config.max_house_level);
    const auto encoded = Encode(resident);
    std::copy(encoded.begin(), encoded.end(), image);
    const auto player = static_cast<int16_t>(n);
    if (thugs == ThugVisit::kDraggedOut) visited.push_back({player, Message::kThugs});
    if (thugs == ThugVisit::kScaredAway) visited.push_back({player, Message::kThugsScaredAway});
  }
  CreateRawFile(path, bytes);
  mails->insert(mails->end(), visited.begin(), visited.end());
}

std::string DayKey(const LocalTime& date) { return Num(DaySum(date)); }

std::string DateLine(const LocalTime& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

bool IsNewDay(const std::vector<std::string>& day_file, const LocalTime& today) {
  if (day_file.size() >= 2) return day_file[1] != DateLine(today);
  const std::string key = day_file.empty() ? std::string() : day_file[0].substr(0, kDayKeyLength);
  return key != DayKey(today);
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
  // The first run ever starts on "yesterday", so it is a new day.
  if (!FileExists(path)) WriteTextLines(path, {Num(DaySum(today) - 1)});
  const auto lines = ReadTextLines(path);
  if (!lines) WELK_RAISE(kErrFileNotFound, path);
  if (!IsNewDay(*lines, today)) return;
  for (const std::string& dir : {game.module_dir, CurrentDirectory()}) RemoveStrayReplacements(dir, kStrayReplacementAge);
  WriteTextLines(path, {DayKey(today), DateLine(today)});

  // The day key is rewritten before the walk: a kill in between skips the
  // day's changes, and none is ever given twice.
  game.config.host_dir = CurrentDirectory();
  StoreCallerConfig(game);
  std::vector<ThugMail> mails;
  WalkResidents(game, &mails);
  SendThugMails(env, mails);
}

}  // namespace welk
