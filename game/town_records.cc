#include "game/town_records.h"

#include <optional>
#include <vector>

#include "store/errors.h"
#include "store/lock_file.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "game/bulletins.h"
#include "game/caller_store.h"

namespace welk {
namespace {

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return Encode(a) == Encode(b);
}

void CheckPlayerNumber(int16_t n) {
  if (n < 0 || n >= kMaxPlayers) WELK_RAISE(kErrRangeCheck, "player " + std::to_string(n));
}

// The changed records of one file: the other players' first, the caller's
// last.
template <typename T>
std::vector<int16_t> ChangedRecords(const std::map<int16_t, T>& now,
                                    const std::map<int16_t, T>& read, int16_t caller) {
  std::vector<int16_t> changed;
  for (const auto& [n, record] : now) {
    if (n != caller && !SameBytes(record, read.at(n))) changed.push_back(n);
  }
  if (now.count(caller) != 0 && !SameBytes(now.at(caller), read.at(caller))) {
    changed.push_back(caller);
  }
  return changed;
}

// Records `numbers` of `records` written in place, in that order.
template <typename T>
void WriteEach(const std::string& path, const std::vector<int16_t>& numbers, const std::map<int16_t, T>& records) {
  for (int16_t n : numbers) WriteRecord(path, n, records.at(n));
}

// The two files of a move.
enum class Side { kHost, kResident };

std::string SidePath(const Game& game, Side side) {
  return side == Side::kHost ? HostPath() : ResidentPath(game);
}

// Writes the move's changed records of one file. Several changed records of
// wplayer.dat are replaced together in one step.
void WriteSide(const Game& game, const TownRecords& records, Side side) {
  const int16_t caller = game.player_number;
  if (side == Side::kHost) {
    WriteEach(HostPath(), ChangedRecords(records.hosts, records.hosts_read, caller), records.hosts);
    return;
  }
  const auto changed = ChangedRecords(records.residents, records.residents_read, caller);
  if (changed.size() == 1) {
    WriteEach(ResidentPath(game), changed, records.residents);
  } else if (!changed.empty()) {
    std::map<int, std::vector<uint8_t>> images;
    for (int16_t n : changed) {
      const auto image = Encode(records.residents.at(n));
      images[n].assign(image.begin(), image.end());
    }
    ReplaceRawRecords(ResidentPath(game), ResidentRecord::kSize, images);
  }
}

// Puts one written file's changed records back as they were read, each in
// place (which needs neither free space nor a writable directory).
void UndoSide(const Game& game, const TownRecords& records, Side side) {
  const int16_t caller = game.player_number;
  if (side == Side::kHost) {
    WriteEach(HostPath(), ChangedRecords(records.hosts, records.hosts_read, caller), records.hosts_read);
  } else {
    WriteEach(ResidentPath(game), ChangedRecords(records.residents, records.residents_read, caller),
              records.residents_read);
  }
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// Writes a move, the giving side first, under the locks the caller holds
// (`locks`: the lock file of each side).
//
// Before each file's write the move asks whether every lock it holds is
// still its own: a node that waits only ~450 ms whatever the lock says may
// have broken and taken one. A move that lost one writes nothing more, puts
// back the file it wrote where that file's lock is still its own, tells the
// caller in one line and raises an internal error naming the lock, which
// goes on to the run's error path (ERROR.LOG, the write-back).
//
// When a file cannot be written (a full disk, a directory the account may
// not write), the file written before it is put back, so the amount in
// flight is neither lost nor doubled; the caller is told which file failed
// and the error goes on to the run's error path.
void WriteMove(Game& game, const TownRecords& records, WriteFirst first,
               const std::map<Side, std::string>& locks) {
  std::vector<Side> order;
  for (Side side : first == WriteFirst::kHost ? std::vector<Side>{Side::kHost, Side::kResident}
                                              : std::vector<Side>{Side::kResident, Side::kHost}) {
    if (side == Side::kHost ? records.host_locked : records.resident_locked) order.push_back(side);
  }
  for (size_t written = 0; written < order.size(); ++written) {
    const std::string name = BaseName(SidePath(game, order[written]));
    if (const std::optional<std::string> lost = LostLock()) {
      for (size_t i = 0; i < written; ++i) {
        if (StillHeld(locks.at(order[i]))) UndoSide(game, records, order[i]);
      }
      try {
        WriteColourLine(game.env, "`4Another node took the lock of " + name + ", so nothing was moved.");
      } catch (const ProgramEnd&) {
        // The line is lost with the connection; the error still ends the visit.
      }
      WELK_RAISE(kErrAccessDenied, "lock " + *lost + ": another node took it before the move was written");
    }
    try {
      WriteSide(game, records, order[written]);
    } catch (const InternalError&) {
      try {
        for (size_t i = 0; i < written; ++i) UndoSide(game, records, order[i]);
      } catch (const InternalError&) {
        // Nothing more can be done; the first error is the one logged.
      }
      try {
        WriteColourLine(game.env, "`4" + name + " could not be written, so nothing was moved.");
      } catch (const ProgramEnd&) {
        // The line is lost with the connection; the error still ends the visit.
      }
      throw;
    }
  }
}

}  // namespace

HostPlayer& TownRecords::CallerHost() { return Host(game->player_number); }
ResidentRecord& TownRecords::CallerResident() { return Resident(game->player_number); }

HostPlayer& TownRecords::Host(int16_t n) {
  CheckPlayerNumber(n);
  if (!host_locked) WELK_RAISE(kErrRangeCheck, "player.dat is not part of this move");
  auto found = hosts.find(n);
  if (found != hosts.end()) return found->second;
  hosts_read[n] = ReadRecord<HostPlayer>(HostPath(), n);
  return hosts[n] = hosts_read[n];
}

HostPlayer* TownRecords::HostIfThere(int16_t n) {
  if (n < 0 || n >= kMaxPlayers) return nullptr;
  if (!host_locked) WELK_RAISE(kErrRangeCheck, "player.dat is not part of this move");
  auto found = hosts.find(n);
  if (found == hosts.end()) {
    const auto present = ReadRawRecords(HostPath(), HostPlayer::kSize, n + 1);
    if (static_cast<int>(present.size()) <= n) return nullptr;
    hosts_read[n] = DecodeHostPlayer(present[n].data());
    found = hosts.emplace(n, hosts_read[n]).first;
  }
  return found->second.name.empty() ? nullptr : &found->second;
}

ResidentRecord& TownRecords::Resident(int16_t n) {
  CheckPlayerNumber(n);
  if (!resident_locked) WELK_RAISE(kErrRangeCheck, "wplayer.dat is not part of this move");
  auto found = residents.find(n);
  if (found != residents.end()) return found->second;
  residents_read[n] = ReadRecord<ResidentRecord>(ResidentPath(*game), n);
  return residents[n] = residents_read[n];
}

bool ChangeTownRecords(Game& game, TownFiles files, WriteFirst first,
                       const std::function<bool(TownRecords&)>& move) {
  const int16_t caller = game.player_number;
  TownRecords records;
  records.game = &game;
  records.host_locked = files != TownFiles::kResident;
  records.resident_locked = files != TownFiles::kHost;

  // The one lock order of the town: player.dat, then wplayer.dat.
  std::optional<ScopedLock> host_lock;
  std::optional<ScopedLock> resident_lock;
  if (records.host_locked) host_lock.emplace(game.env, HostPath(), true);
  if (records.resident_locked) resident_lock.emplace(game.env, ResidentPath(game), true);

  // The caller's records: the disk's latest with this run's changes merged in.
  std::optional<HostPlayer> host_merged;
  std::optional<ResidentRecord> resident_merged;
  if (records.host_locked) {
    HostPlayer& host = records.CallerHost();
    MergeInto(host, game.host, game.host_base);
    host_merged = host;
  }
  if (records.resident_locked) {
    ResidentRecord& resident = records.CallerResident();
    MergeInto(resident, game.resident, game.resident_base);
    resident_merged = resident;
  }

  std::map<Side, std::string> locks;
  if (host_lock) locks[Side::kHost] = host_lock->file();
  if (resident_lock) locks[Side::kResident] = resident_lock->file();
  const bool stored = move(records);
  if (stored) {
    WriteMove(game, records, first, locks);
    for (const auto& [n, resident] : records.residents) {
      if (ChangesBulletins(records.residents_read.at(n), resident)) game.bulletins_stale = true;
    }
  }
  resident_lock.reset();
  host_lock.reset();

  if (host_merged) {
    if (stored) {
      game.host = game.host_base = records.hosts.at(caller);
    } else {
      game.host = *host_merged;
      game.host_base = records.hosts_read.at(caller);
    }
  }
  if (resident_merged) {
    if (stored) {
      game.resident = game.resident_base = records.residents.at(caller);
    } else {
      game.resident = *resident_merged;
      game.resident_base = records.residents_read.at(caller);
    }
  }
  return stored;
}

bool PayGold(Game& game, int32_t amount) {
  return ChangeTownRecords(game, TownFiles::kHost, WriteFirst::kHost, [&](TownRecords& records) {
    HostPlayer& me = records.CallerHost();
    if (me.gold < amount) return false;
    me.gold -= amount;
    return true;
  });
}

void RefreshCallerRecords(Game& game, TownFiles files) {
  ChangeTownRecords(game, files, WriteFirst::kResident, [](TownRecords&) { return false; });
}

}  // namespace welk
