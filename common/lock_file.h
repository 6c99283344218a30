// The lock-file protocol that keeps game runs on different nodes from
// overwriting each other's records.
//
// The lock of a data file is a file of the same name with its last character
// replaced by "X" (welkmo.dat -> welkmo.daX; a directory in front stays). It
// is created with an exclusive create, so two nodes never both hold it. A
// waiter polls every 50 ms; the same lock file still there after the ninth
// wait (about 450 ms) is taken for stale and deleted once. A holder therefore keeps a lock
// only for one short open, read or write, close sequence.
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
// exist!", "error.log" in the current directory created (or emptied) with the
// line name + " Did Not Exist!", and the end of the program (throws
// MissingDataFile). A lock that cannot be created is not reported.
void LockFile(Env& env, const std::string& data_file, bool must_exist);

// Removes the data file's lock; nothing happens when there is none.
void UnlockFile(const std::string& data_file);

// Holds the lock of one data file for the lifetime of the object.
class ScopedLock {
 public:
  ScopedLock(Env& env, const std::string& data_file, bool must_exist)
      : data_file_(data_file) {
    LockFile(env, data_file, must_exist);
  }
  ~ScopedLock() { UnlockFile(data_file_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  std::string data_file_;
};

}  // namespace welk

#endif  // WELKMORE_COMMON_LOCK_FILE_H_
