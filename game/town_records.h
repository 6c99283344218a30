// One move of the town, made on the records as they are on disk now.
//
// The caller's records are held in memory for the whole visit, while other
// nodes change records on disk meanwhile: the spouse moves gold in and out of
// the shared safe, a thief halves a safe, a trial takes a player's gold. A
// move that shifts value (gold, gems, kids) between records is therefore made
// as one step under the files' locks, on the disk's current values:
//  - the caller's records are read from disk and this run's changes not yet
//    stored are merged in (the merge of caller_store.h); other players'
//    records are read from disk as they are;
//  - the place checks the move against those values and applies it, or
//    refuses it, in a function that does no terminal input or output;
//  - every record it changed is written before the locks are released.
//
// Lock order: when one move needs both files, LORD's player.dat is locked
// first and wplayer.dat second, by every place; both are held until the
// move is written.
//
// Write order: a move is written giving side first (the file `first` names),
// so a kill between the two files may lose the amount in flight but never
// doubles it. In player.dat the other players' records are written before
// the caller's (a victim's or an accused's loss before the caller's gain);
// several changed records of wplayer.dat (the two copies of a couple's
// house) are replaced together in one step, so the copies never disagree.
//
// A file that cannot be written (a full disk, a directory the node's account
// may not write, a read-only file) moves nothing: the file written before it
// is put back as it was read, record by record in place, under the locks
// still held; the caller is shown one line naming the file, and the
// InternalError goes on to the run's error path (ERROR.LOG, the write-back).
//
// A move whose lock another node broke and took meanwhile (a node that
// waits only ~450 ms whatever the lock says) writes nothing more: before
// each file's write every lock of the move is checked to be still this
// run's; a lost one puts back the file already written (where its lock is
// still held), shows the caller one line and raises an InternalError naming
// the lock, which goes on to the run's error path as above.
//
// Afterwards the caller's records in memory and their merge bases are what
// was stored, so the exit write-back adds nothing twice. The tables of
// tables.h are not touched.
#ifndef WELKMORE_GAME_TOWN_RECORDS_H_
#define WELKMORE_GAME_TOWN_RECORDS_H_

#include <cstdint>
#include <functional>
#include <map>

#include "store/record_io.h"
#include "store/records.h"
#include "game/game.h"

namespace welk {

// The files a move reads and writes.
enum class TownFiles { kHost, kResident, kBoth };

// The file a move of both files writes first: the giving side.
enum class WriteFirst { kHost, kResident };

// The records of one move. The caller's are there for each file the move
// locks; Host(n) and Resident(n) read any other player's record from disk on
// first use (the caller's number gives the caller's own record). Only files
// the move locked may be reached.
struct TownRecords {
  HostPlayer& CallerHost();
  ResidentRecord& CallerResident();
  // Player n (0..149) of player.dat / wplayer.dat; a number outside 0..149 or
  // beyond the file's end raises an internal error.
  HostPlayer& Host(int16_t n);
  ResidentRecord& Resident(int16_t n);
  // Player n of player.dat, or nullptr when no player is there: a number
  // outside 0..149, a record beyond the file's end (LORD was reset while
  // Welkmore's records stayed) or an empty slot. A number found in another
  // record (a spouse, a victim drawn from wplayer.dat) is read through this.
  HostPlayer* HostIfThere(int16_t n);

  Game* game = nullptr;
  bool host_locked = false;
  bool resident_locked = false;
  // Each locked file, open through the whole move: its reads and writes
  // make one open of it, closed before its lock is released.
  RecordFile* host_file = nullptr;
  RecordFile* resident_file = nullptr;
  std::map<int16_t, HostPlayer> hosts;          // as changed by the move
  std::map<int16_t, HostPlayer> hosts_read;     // as read from disk
  std::map<int16_t, ResidentRecord> residents;
  std::map<int16_t, ResidentRecord> residents_read;
};

// Runs one move under the locks of `files`. `move` returns true to store
// every record it changed (see the file comment for the order and for a
// write that fails), false to refuse (nothing is written). Either way the
// caller's records in memory
// become the disk's latest with this run's unstored changes merged in, so a
// screen shows current balances. Returns what `move` returned.
bool ChangeTownRecords(Game& game, TownFiles files, WriteFirst first,
                       const std::function<bool(TownRecords&)>& move);

// Takes `amount` from the caller's gold on hand as it is on disk now (a
// trial on another node may have taken some meanwhile), as one move of
// player.dat. False, with nothing paid, when the gold does not cover it.
bool PayGold(Game& game, int32_t amount);

// The caller's records of `files` brought up to the disk's latest values
// (with this run's unstored changes kept); nothing is written.
void RefreshCallerRecords(Game& game, TownFiles files);

}  // namespace welk

#endif  // WELKMORE_GAME_TOWN_RECORDS_H_
