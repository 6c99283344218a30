// Storing the caller's own records without losing what other nodes wrote.
//
// The caller's records are held in memory for the whole visit, while other
// nodes may change the same records on disk (a theft from the caller's safe,
// a spouse's deposit). Every write of a caller's record is therefore a
// three-way merge under the file's lock, against the image the run last read
// or stored (the record's base):
//  - a field this run did not change keeps the disk's value;
//  - a counter (gold, gems, experience, ...) this run changed gets this run's
//    change added to the disk's value, kept within the field's range; an
//    amount the town's moves keep at 0 or above (gold, gems, kids, a safe,
//    a bank balance) is never taken below 0 by a decrease;
//  - any other field this run changed takes this run's value;
//  - bytes no field names keep the disk's value.
// Afterwards the stored record is both the in-memory record and its base.
// A run that changed no field of a record since its base has nothing to
// merge: the merge would leave the disk's record as it is, so the stores of
// the caller's resident and LORD records and the exit's store of welkmo.dat
// then take no lock and read and write nothing (on a network share each
// access is round trips), and the in-memory record stays as it is.
// Every place uses these operations for each mid-visit write of the caller's
// own record; the exit write-back uses them too.
#ifndef WELKMORE_GAME_CALLER_STORE_H_
#define WELKMORE_GAME_CALLER_STORE_H_

#include "store/records.h"
#include "game/game.h"

namespace welk {

// The merges themselves: `disk` becomes the stored record. Each returns
// whether this run changed a field (`mine` differs from `base` in one);
// false leaves `disk` as it was.
bool MergeInto(HostPlayer& disk, const HostPlayer& mine, const HostPlayer& base);
bool MergeInto(ResidentRecord& disk, const ResidentRecord& mine, const ResidentRecord& base);
bool MergeInto(ConfigRecord& disk, const ConfigRecord& mine, const ConfigRecord& base);

// Record player_number of wplayer.dat (which must exist). Nothing happens
// when the record was not loaded in this run, or when the run did not change
// it and the file is there (a missing file gets LockFile's notice).
void StoreCallerResident(Game& game);

// Record player_number of LORD's player.dat (which must exist). Nothing
// happens when the record was not loaded in this run, or when the run did
// not change it and the file is there.
void StoreCallerHost(Game& game);

// Record 0 of welkmo.dat, written in place; the file must exist. Nothing
// happens when the record was not loaded in this run.
void StoreCallerConfig(Game& game);

// The exit's store: the merged record, its host_dir the current directory,
// as welkmo.dat's only record. A whole file is written in place; a missing
// file, or one that is not exactly one record long, is replaced whole from
// memory, so the configuration survives even a deleted file. When the run
// changed nothing and the file (read once, unlocked) is one record holding
// the current directory already, it is left as it is.
void RecreateCallerConfig(Game& game);

}  // namespace welk

#endif  // WELKMORE_GAME_CALLER_STORE_H_
