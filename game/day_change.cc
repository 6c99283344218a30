#include "game/day_change.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "common/errors.h"
#include "common/files.h"
#include "common/lock_file.h"
#include "common/mail.h"
#include "common/text.h"
#include "game/caller_store.h"

namespace welk {
namespace {

constexpr size_t kDayKeyLength = 80;
constexpr int32_t kInterestCeiling = 100000000;

int DaySum(const LocalTime& date) { return date.year + date.month + date.day; }

void SendThugMails(Env& env, const std::vector<ThugMail>& mails) {
  for (const ThugMail& mail : mails) SendMessage(env, mail.player, mail.message);
}

}  // namespace

void WalkResidents(Game& game, std::vector<ThugMail>* mails) {
  const std::string path = ResidentPath(game);
  ScopedLock lock(game.env, path, true);
  std::fstream file(ResolveFileName(path), std::ios::binary | std::ios::in | std::ios::out);
  if (!file.is_open()) WELK_RAISE(OpenErrorNumber(errno), path);
  std::array<uint8_t, ResidentRecord::kSize> bytes{};
  for (int n = 0; n < kMaxPlayers; ++n) {
    const std::streamoff at = static_cast<std::streamoff>(n) * ResidentRecord::kSize;
    file.seekg(at);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), ResidentRecord::kSize)) {
      WELK_RAISE(kErrReadPastEof, path + " record " + Num(n));
    }
    ResidentRecord resident = DecodeResident(bytes.data());
    const ThugVisit thugs = ApplyDailyChanges(resident, game.config.max_house_level);
    bytes = Encode(resident);
    file.seekp(at);
    if (!file.write(reinterpret_cast<const char*>(bytes.data()), ResidentRecord::kSize)) {
      WELK_RAISE(kErrDiskWrite, path);
    }
    const auto player = static_cast<int16_t>(n);
    if (thugs == ThugVisit::kDraggedOut) mails->push_back({player, Message::kThugs});
    if (thugs == ThugVisit::kScaredAway) mails->push_back({player, Message::kThugsScaredAway});
  }
  file.close();
  if (file.fail()) WELK_RAISE(kErrDiskWrite, path);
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
  WriteTextLines(path, {DayKey(today), DateLine(today)});

  game.config.host_dir = CurrentDirectory();
  StoreCallerConfig(game);
  std::vector<ThugMail> mails;
  try {
    WalkResidents(game, &mails);
  } catch (...) {
    SendThugMails(env, mails);  // the residents already walked were visited
    throw;
  }
  SendThugMails(env, mails);
}

}  // namespace welk
