#include "game/town_records.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "store/errors.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "store/move_journal.h"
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

// The two files of a move.
enum class Side { kHost, kResident };

std::string SidePath(const Game& game, Side side) {
  return side == Side::kHost ? HostPath() : ResidentPath(game);
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// One file's share of a move, ready to be published.
struct SideWrite {
  Side side;
  std::string name;                      // the file's name, as the caller is told it
  std::vector<std::function<void()>> steps;  // each publishes one record or the replacement
  std::optional<PendingReplacement> replacement;
  size_t part = 0;  // its part in the journal
};

template <typename T>
JournalPart PartOf(const std::string& path, const std::string& lock, const std::vector<int16_t>& changed,
                   const std::map<int16_t, T>& read) {
  JournalPart part;
  part.data_file = ResolveFileName(path);
  part.lock_file = lock;
  part.record_size = T::kSize;
  for (int16_t n : changed) {
    const auto image = Encode(read.at(n));
    part.records[n].assign(image.begin(), image.end());
  }
  return part;
}

void TellCaller(Game& game, const std::string& line) {
  try {
    WriteColourLine(game.env, "`4" + line);
  } catch (const ProgramEnd&) {
    // The line is lost with the connection; the error still ends the visit.
  }
}

// What the caller is told of a move given up: nothing moved only when
// nothing of it is left on the disk.
std::string GivenUpLine(const std::string& why, bool nothing_moved) {
  return why + (nothing_moved ? ", so nothing was moved." : ", so the move could not be finished; your SysOp has been told.");
}

// Writes a move, the giving side first, under the locks the caller holds
// (`locks`: the lock file of each side), through a journal (move_journal.h):
// the before-images of every record it changes and the new wplayer.dat of
// a replacement are on the disk before the first write, so a kill, a share
// that goes away or a lock lost at any moment leaves a move that whoever
// next takes the lock puts back whole.
//
// Before each step that publishes (each record written in place, the
// rename of a replacement) the move asks whether every lock it holds is
// still its own: a node may have broken one (a node of another machine
// after 5 s without a renewal, when this one froze or its share stopped
// answering; an older program after ~450 ms whatever the lock says). A move
// that lost one publishes nothing more, puts back the files whose locks are
// still its own, leaves the others with their journals to the breakers,
// tells the caller in one line and raises an internal error naming the
// lock, which goes on to the run's error path (ERROR.LOG, the write-back).
//
// The fence and its window: a breaker removes the holder's new wplayer.dat
// before it puts the before-images back, so a frozen holder's late rename
// finds nothing to rename and can only succeed while its lock stands (a
// rename that landed earlier is put right by the before-images). A record
// written in place has no such fence: a holder frozen in the instant
// between its check and its write (one write through the file the move
// holds open; microseconds on a local disk, one round trip to the share)
// for longer than the 5 s a breaker waits can still land that one record
// over a newer move.
//
// When a file cannot be written (a full disk, a directory the account may
// not write, a share gone), the files already written are put back from
// the journal; the caller is told which file failed and whether the move
// was put back ("nothing was moved") or is left for the next node to put
// back, and the error goes on to the run's error path.
void WriteMove(Game& game, const TownRecords& records, WriteFirst first,
               const std::map<Side, std::string>& locks) {
  const int16_t caller = game.player_number;
  std::vector<SideWrite> writes;
  std::vector<JournalPart> parts;
  // The journal's parts in lock order (player.dat first), the writes in
  // the move's order.
  for (Side side : {Side::kHost, Side::kResident}) {
    if (!(side == Side::kHost ? records.host_locked : records.resident_locked)) continue;
    const std::string path = SidePath(game, side);
    SideWrite write{side, BaseName(path), {}, std::nullopt, parts.size()};
    try {
      if (side == Side::kHost) {
        const auto changed = ChangedRecords(records.hosts, records.hosts_read, caller);
        if (changed.empty()) continue;
        parts.push_back(PartOf(path, locks.at(side), changed, records.hosts_read));
        // The file's close is part of its last write: a network share may
        // report a lost write only there.
        for (int16_t n : changed) {
          write.steps.push_back([&, n, last = n == changed.back()] {
            records.host_file->Write(HostPlayer::kSize, n, Encode(records.hosts.at(n)).data());
            if (last) records.host_file->Close();
          });
        }
      } else {
        const auto changed = ChangedRecords(records.residents, records.residents_read, caller);
        if (changed.empty()) continue;
        parts.push_back(PartOf(path, locks.at(side), changed, records.residents_read));
        if (changed.size() == 1) {
          const int16_t n = changed[0];
          write.steps.push_back([&, n] {
            records.resident_file->Write(ResidentRecord::kSize, n, Encode(records.residents.at(n)).data());
            records.resident_file->Close();
          });
        } else {
          // Several records of wplayer.dat (the two copies of a couple's
          // house) change together: a new file, flushed now, renamed over
          // the old one as the side's one step.
          std::vector<uint8_t> bytes = records.resident_file->ReadWhole();
          // Closed before the new file takes its place: Windows renames
          // nothing over a file still open.
          records.resident_file->Close();
          for (int16_t n : changed) {
            const auto image = Encode(records.residents.at(n));
            const size_t at = static_cast<size_t>(n) * ResidentRecord::kSize;
            if (at + image.size() > bytes.size()) {
              WELK_RAISE(kErrReadPastEof, "read " + ResolveFileName(path) + ": record " + std::to_string(n) + " is beyond its end");
            }
            std::copy(image.begin(), image.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
          }
          write.replacement.emplace(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
          parts.back().fresh = write.replacement->fresh();
        }
      }
    } catch (const InternalError&) {
      TellCaller(game, GivenUpLine(write.name + " could not be written", true));
      throw;
    }
    writes.push_back(std::move(write));
  }
  for (SideWrite& write : writes) {
    if (write.replacement) write.steps.push_back([&write] { write.replacement->Commit(); });
  }
  if (writes.empty()) return;
  std::vector<size_t> order;
  for (size_t i = 0; i < writes.size(); ++i) order.push_back(i);
  if (first == WriteFirst::kResident) std::reverse(order.begin(), order.end());

  MoveJournal journal(std::move(parts));
  try {
    journal.Write();
  } catch (const InternalError&) {
    const std::string name = BaseName(journal.failed());
    if (const std::optional<std::string> lost = LostLock()) {
      TellCaller(game, GivenUpLine("Another node took the lock of " + name, true));
      WELK_RAISE(kErrAccessDenied, "lock " + *lost + ": another node took it before the move was written");
    }
    TellCaller(game, GivenUpLine(name + " could not be written", true));
    throw;
  }
  // The journal's parts with a write begun.
  std::vector<bool> published(writes.size(), false);
  for (size_t i : order) {
    for (const std::function<void()>& step : writes[i].steps) {
      if (const std::optional<std::string> lost = LostLock()) {
        const bool nothing = journal.GiveUp(published);
        TellCaller(game, GivenUpLine("Another node took the lock of " + writes[i].name, nothing));
        WELK_RAISE(kErrAccessDenied, "lock " + *lost + ": another node took it before the move was written");
      }
      published[writes[i].part] = true;
      try {
        step();
      } catch (const InternalError&) {
        const bool nothing = journal.GiveUp(published);
        // A late rename whose new file a breaker removed: the lock was lost.
        if (const std::optional<std::string> lost = LostLock()) {
          TellCaller(game, GivenUpLine("Another node took the lock of " + writes[i].name, nothing));
          WELK_RAISE(kErrAccessDenied, "lock " + *lost + ": another node took it before the move was written");
        }
        TellCaller(game, GivenUpLine(writes[i].name + " could not be written", nothing));
        throw;
      }
    }
  }
  if (!journal.Commit()) {
    // A node broke a lock and took the journal while the move ended here.
    const bool nothing = journal.GiveUp(std::vector<bool>(writes.size(), true));
    const std::string lock = LostLock().value_or(locks.begin()->second);
    TellCaller(game, GivenUpLine("Another node took the lock of " + writes[order.back()].name, nothing));
    WELK_RAISE(kErrAccessDenied, "lock " + lock + ": another node took it before the move was written");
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
  hosts_read[n] = DecodeHostPlayer(host_file->Read(HostPlayer::kSize, n).data());
  return hosts[n] = hosts_read[n];
}

HostPlayer* TownRecords::HostIfThere(int16_t n) {
  if (n < 0 || n >= kMaxPlayers) return nullptr;
  if (!host_locked) WELK_RAISE(kErrRangeCheck, "player.dat is not part of this move");
  auto found = hosts.find(n);
  if (found == hosts.end()) {
    const auto present = host_file->ReadAll(HostPlayer::kSize, n + 1);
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
  residents_read[n] = DecodeRecord<ResidentRecord>(resident_file->Read(ResidentRecord::kSize, n).data());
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
  // Opened after the locks and so closed before them on every way out.
  std::optional<RecordFile> host_file;
  std::optional<RecordFile> resident_file;
  if (records.host_locked) records.host_file = &host_file.emplace(HostPath());
  if (records.resident_locked) records.resident_file = &resident_file.emplace(ResidentPath(game));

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
  resident_file.reset();
  host_file.reset();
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
