// Reading and writing fixed-size records.
//
// Every access opens the file, positions at record n (n x record size), reads
// or writes one record and closes the file again, so no file stays open
// between two accesses and each access sees what other nodes wrote before it;
// a move under a lock may hold the file open through its reads and writes
// instead (RecordFile), closing it before the lock is released.
// The locked helpers wrap one such access (or one read-modify-write) in the
// data file's lock; the unlocked ones are for callers that already hold the
// lock and for the configuration tool, which runs alone and takes none.
// File names are resolved without regard to case. A record beyond the end of
// the file, a file that cannot be opened and a failed write raise
// InternalError (100, 2, 101).
#ifndef WELKMORE_STORE_RECORD_IO_H_
#define WELKMORE_STORE_RECORD_IO_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "store/file_io.h"
#include "store/store_env.h"
#include "store/lock_file.h"
#include "store/records.h"

namespace welk {

// ---- Raw, unlocked ----

// Record n of `size` bytes. The file must exist and reach the whole record.
std::vector<uint8_t> ReadRawRecord(const std::string& path, int size, int n);

// Writes record n of `size` bytes into the existing file (it may grow by
// this record); the other bytes of the file stay as they are.
void WriteRawRecord(const std::string& path, int size, int n, const uint8_t* bytes);

// Record n of `size` bytes read, changed by `change` and written back,
// through one open of the file. The file must reach the whole record.
void ChangeRawRecord(const std::string& path, int size, int n,
                     const std::function<void(uint8_t* bytes)>& change);

// The records from 0 on, stopping at the end of the file (a trailing partial
// record is not read) or after `max_records`.
std::vector<std::vector<uint8_t>> ReadRawRecords(const std::string& path, int size,
                                                 int max_records);

// The whole file's bytes in one read. The file must exist.
std::vector<uint8_t> ReadRawFile(const std::string& path);

// Creates the file, or replaces an existing one, with `bytes` (ReplaceFile
// of files.h: an end at any moment leaves the old file or the new one whole).
void CreateRawFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Changes several records of `size` bytes (record number -> its new bytes)
// in one step: the file is replaced by a copy with those records changed, so
// no end of the program leaves some of them changed and others not. Every
// other byte of the file stays as it was. The file must reach each record.
void ReplaceRawRecords(const std::string& path, int size,
                       const std::map<int, std::vector<uint8_t>>& records);

// One data file held open through one move under its lock: its records
// read and written through one open, where each access would open and
// close it again (a round trip each on a network share). It is opened for
// reading and writing, or only for reading where this account may only
// read it: its writes then fail as an open for writing would (5). Reads
// and writes raise as the functions above; the file must exist. It must be
// closed before the lock is released (a write may reach a network server
// only at its close): Close raises 101 when the close reports a lost
// write; an object destroyed unclosed closes it without a word.
class RecordFile {
 public:
  explicit RecordFile(const std::string& path);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // As ReadRawRecord, ReadRawRecords, ReadRawFile and WriteRawRecord.
  std::vector<uint8_t> Read(int size, int n);
  std::vector<std::vector<uint8_t>> ReadAll(int size, int max_records);
  std::vector<uint8_t> ReadWhole();
  void Write(int size, int n, const uint8_t* bytes);
  void Close();

 private:
  std::string opened_;  // the spelling opened
  file_io::File file_;
  bool open_ = false;
  bool writable_ = false;
};

// ---- Typed, unlocked ----

template <typename T>
T ReadRecord(const std::string& path, int n) {
  return DecodeRecord<T>(ReadRawRecord(path, T::kSize, n).data());
}

template <typename T>
void WriteRecord(const std::string& path, int n, const T& record) {
  WriteRawRecord(path, T::kSize, n, Encode(record).data());
}

template <typename T>
std::vector<T> ReadRecords(const std::string& path, int max_records) {
  std::vector<T> out;
  for (const auto& raw : ReadRawRecords(path, T::kSize, max_records)) {
    out.push_back(DecodeRecord<T>(raw.data()));
  }
  return out;
}

// Creates or replaces the file with exactly `records`.
template <typename T>
void CreateRecordFile(const std::string& path, const std::vector<T>& records) {
  std::vector<uint8_t> bytes;
  for (const T& r : records) {
    auto image = Encode(r);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  CreateRawFile(path, bytes);
}

// ---- Locked: one access under the data file's lock ----

template <typename T>
T LoadRecord(StoreEnv& env, const std::string& path, int n, bool must_exist) {
  ScopedLock lock(env, path, must_exist);
  return ReadRecord<T>(path, n);
}

template <typename T>
void StoreRecord(StoreEnv& env, const std::string& path, int n, const T& record,
                 bool must_exist) {
  ScopedLock lock(env, path, must_exist);
  WriteRecord(path, n, record);
}

// Reads record n, lets `change` modify it and writes it back, all under one
// lock, so no other node's update falls between the read and the write.
// Returns the record as stored.
template <typename T, typename Change>
T UpdateRecord(StoreEnv& env, const std::string& path, int n, bool must_exist,
               Change&& change) {
  ScopedLock lock(env, path, must_exist);
  T record;
  ChangeRawRecord(path, T::kSize, n, [&](uint8_t* bytes) {
    record = DecodeRecord<T>(bytes);
    std::forward<Change>(change)(record);
    const auto image = Encode(record);
    std::copy(image.begin(), image.end(), bytes);
  });
  return record;
}

}  // namespace welk

#endif  // WELKMORE_STORE_RECORD_IO_H_
