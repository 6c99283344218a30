// The lock-file protocol that keeps game runs on different nodes from
// overwriting each other's records.
//
// The lock of a data file is a file of the same name with its last character
// replaced by "X" (welkmo.dat -> welkmo.daX; a directory in front stays). It
// is created with an exclusive create, so two nodes never both hold it. A
// waiter polls every 50 ms.
//
// The lock names its holder in one line ("host=bbs pid=1234 start=5678
// hold=9 journal=wplayer.dat.j~bbs-1234-9"): the last word names the
// journal a move of that hold writes beside the data file (move_journal.h),
// which exists only while such a move is being written. DOS programs only
// test whether the lock exists; the content is this program's. And while it is held a thread of the holder writes it again
// every 100 ms with a growing beat count, so a holder stuck in a slow flush
// (a busy disk, a network share) still shows it lives. A waiter breaks a
// lock only when it has not changed for a while:
//  - a lock naming a holder on another machine (which renews it) after 5 s
//    without a change, time enough for renewals that come late on a slow
//    share;
//  - a lock of a live process of this machine never;
//  - a dead holder's lock of this machine, or a lock whose content names no
//    holder (empty, as DOS programs leave their locks, or foreign), after
//    about 450 ms (the ninth wait), so the files stay interchangeable with
//    the DOS programs.
// A process that started later under a dead holder's number is no live
// holder. Each lock file is broken once; a later one gets its own waits.
//
// A node that waits only ~450 ms whatever the lock says (an older program)
// may still break a live holder's lock. So before it writes, a holder asks
// whether each lock it holds is still its own (StillHeld, LostLock): a
// holder that lost one writes nothing more under it. A hold younger than
// ~400 ms cannot have been broken yet: it is neither looked at then nor
// read back at its release.
//
// Whoever breaks a lock whose holder's journal is there puts that file's
// part of the holder's move back from it (move_journal.h RecoverJournal)
// once the lock is its own, before TakeLock returns; when that cannot be
// done (the share went away) the lock is left as the holder's, naming the
// journal, and the error goes to the caller.
//
// A wait ends: between polls the kit is asked whether the run is to end
// (stop signals, the caller gone, the time limit), unless this process
// holds another lock (its sequence must finish) or the exit write-back
// runs; and a wait that has not got the lock after about 10 s (a lock that
// cannot be removed, a holder that never lets go) ends with an internal
// error naming the lock. A lock that cannot be created for any reason but
// another holder's is an internal error naming it.
//
// The lock's name comes from the data file's spelling on disk (looked up
// once a run), so nodes that spell the data file differently form the same
// lock. A lock is also found in the spellings other tools make (its name
// all in upper or all in lower case) without reading the directory, so
// taking one costs the same in LORD's directory of a thousand mail files as
// in an empty one: at the run's first take of a lock, and at every later
// one of a lock that was found in such a spelling; other takes look for the
// one name only (on a network share each look is a round trip).
//
// On a share the lock is created with its content in one step (a file of
// the process's own, linked to the lock's name, where the file system has
// links), so a waiter never sees it empty while a slow share writes it. On
// a disk of this machine it is created as the DOS programs create it and
// then written, microseconds apart: far inside the ~450 ms a waiter allows
// an empty lock, and a holder stalled in between counts the stall in its
// hold's age, so it looks whether it still holds the lock before it writes.
#ifndef WELKMORE_STORE_LOCK_FILE_H_
#define WELKMORE_STORE_LOCK_FILE_H_

#include <optional>
#include <string>

#include "store/store_env.h"

namespace welk {

// The lock name of a data file: its name (the existing spelling when the file
// exists in any case) with the last character replaced by "X".
std::string LockName(const std::string& data_file);

// Checks for the data file, waits for its lock and takes it. When the data
// file is missing and `must_exist` is set: the local line name + " does not
// exist!", the line name + " Did Not Exist!" added to "error.log" (any case,
// so the log of run-time errors) in the current directory, and the end of the
// program (throws MissingDataFile). May throw ProgramEnd (the run ends while
// waiting) and InternalError (the wait gave up, or the lock cannot be created).
// The check is the run's one look-up of the name (FindFileOnce), so a later
// take asks the disk nothing before the lock: a data file that went since
// is found missing by the open of the access under the lock, which ends the
// run the same way (EndIfRequiredUnderLock).
void LockFile(StoreEnv& env, const std::string& data_file, bool must_exist);

// For an access under a lock whose open found its data file `data_file`
// missing, also when looked up again: when this process holds the file's
// lock, taken with `must_exist`, the notice and end of LockFile for a
// missing data file (throws MissingDataFile); otherwise nothing happens.
void EndIfRequiredUnderLock(const std::string& data_file);

// Removes the data file's lock; nothing happens when there is none.
void UnlockFile(const std::string& data_file);

// LockFile, returning the name of the lock file as taken.
std::string TakeLock(StoreEnv& env, const std::string& data_file, bool must_exist);
// Removes a lock file TakeLock returned.
void ReleaseLock(const std::string& lock_file);

// The lock file `lock_file` (as TakeLock returned it) is still this hold's:
// its content begins as this process wrote it (empty for a hold whose
// content could not be written). False when it is gone, is another
// holder's (a node broke it and took it) or is not held by this process.
// A hold younger than any waiter allows (~400 ms, on the clock of the env
// that took it) is its holder's without a look; an older one costs one open
// and read of the lock, so it may be asked before each record write and
// before a replacement's rename.
bool StillHeld(const std::string& lock_file);

// The first lock this process holds that is no longer its own (StillHeld
// is false), or nullopt when every lock it holds is still its own.
std::optional<std::string> LostLock();

// The journal (move_journal.h) a move under the held lock `lock_file`
// writes: the path its lock names, beside the data file.
std::string JournalOf(const std::string& lock_file);

// The holder's line of the held lock `lock_file`, as a journal records it.
std::string JournalHolder(const std::string& lock_file);

// Stops holding `lock_file` but leaves the lock file as it is: a move
// given up whose journal could not be applied here (the share went away)
// leaves it, naming the journal, for whoever breaks it. Renewals end, so a
// node of another machine breaks it after its 5 s; a later wait of this
// process for it breaks it at once (its holder is this process, which no
// longer holds it) and applies the journal then.
void AbandonLock(const std::string& lock_file);

// While an object of this class lives (the exit write-back), lock waits do
// not end the run: the records must still reach the disk. They stay
// bounded by the 10 s limit.
class ScopedFinalWaits {
 public:
  ScopedFinalWaits();
  ~ScopedFinalWaits();
  ScopedFinalWaits(const ScopedFinalWaits&) = delete;
  ScopedFinalWaits& operator=(const ScopedFinalWaits&) = delete;
};

// Whether this process holds a lock or is waiting for one now. The door kit
// then sends only what the caller's stream takes at once: a caller who
// stops reading must not keep a lock held, or a wait long.
bool LocksInPlay();

// Holds the lock of one data file for the lifetime of the object.
class ScopedLock {
 public:
  ScopedLock(StoreEnv& env, const std::string& data_file, bool must_exist)
      : lock_file_(TakeLock(env, data_file, must_exist)) {}
  ~ScopedLock() { ReleaseLock(lock_file_); }
  // The lock file as taken.
  const std::string& file() const { return lock_file_; }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  std::string lock_file_;
};

}  // namespace welk

#endif  // WELKMORE_STORE_LOCK_FILE_H_
