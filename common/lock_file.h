// The lock-file protocol that keeps game runs on different nodes from
// overwriting each other's records.
//
// The lock of a data file is a file of the same name with its last character
// replaced by "X" (welkmo.dat -> welkmo.daX; a directory in front stays). It
// is created with an exclusive create, so two nodes never both hold it. A
// waiter polls every 50 ms; the same lock file still there after the ninth
// wait (about 450 ms) is taken for stale and deleted once. A holder therefore keeps a lock
// only for one short open, read or write, close sequence.
//
// The lock's name comes from the data file's spelling on disk, so nodes that
// spell the data file differently form the same lock. A lock is also found
// in the spellings other tools make (its name all in upper or all in lower
// case) without reading the directory, so taking one costs the same in
// LORD's directory of a thousand mail files as in an empty one.
#ifndef WELKMORE_COMMON_LOCK_FILE_H_
#define WELKMORE_COMMON_LOCK_FILE_H_

#include <string>

#include "common/env.h"

namespace welk {

// The lock name of a data file: its name (the existing spelling when the file
// exists in any case) with the last character replaced by "X".
std::string LockName(const std::string& data_file);

// Checks for the data file, waits for its lock and takes it. When the data
// file is missing and `must_exist` is set: the local line name + " does not
// exist!", the line name + " Did Not Exist!" added to "error.log" (any case,
// so the log of run-time errors) in the current directory, and the end of the program (throws
// MissingDataFile). A lock that cannot be created is not reported.
void LockFile(Env& env, const std::string& data_file, bool must_exist);

// Removes the data file's lock; nothing happens when there is none.
void UnlockFile(const std::string& data_file);

// LockFile, returning the name of the lock file as taken.
std::string TakeLock(Env& env, const std::string& data_file, bool must_exist);
// Removes a lock file TakeLock returned.
void ReleaseLock(const std::string& lock_file);

// Holds the lock of one data file for the lifetime of the object.
class ScopedLock {
 public:
  ScopedLock(Env& env, const std::string& data_file, bool must_exist)
      : lock_file_(TakeLock(env, data_file, must_exist)) {}
  ~ScopedLock() { ReleaseLock(lock_file_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  std::string lock_file_;
};

}  // namespace welk

#endif  // WELKMORE_COMMON_LOCK_FILE_H_
