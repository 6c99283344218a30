#include "store/record_io.h"

#include <algorithm>
#include <string_view>

#include "store/errors.h"
#include "store/file_io.h"
#include "store/files.h"

namespace welk {
namespace {

size_t ReadFrom(file_io::File file, const std::string& path, uint8_t* out, size_t size, int64_t at) {
  const long done = file_io::ReadAt(file, out, size, at);
  if (done < 0) WELK_RAISE(kErrReadPastEof, "read " + path);
  return static_cast<size_t>(done);
}

void WriteTo(file_io::File file, const std::string& path, const uint8_t* bytes, size_t size, int64_t at) {
  if (!file_io::WriteAt(file, bytes, size, at)) WELK_RAISE(kErrDiskWrite, "write " + path);
}

// Opens the data file `path` for `access` into *file, the spelling opened
// in *opened: the run's look-up of the name (one a run) told whether it is
// a regular file, so the open asks no more; a name the open finds missing
// is looked up once again. False with *error when it cannot be opened.
bool OpenDataFile(const std::string& path, file_io::Access access, file_io::File* file, std::string* opened,
                  int* error) {
  *opened = FindFileOnce(path).value_or(path);
  if (file_io::OpenFile(*opened, access, file, error, FoundRegular(path))) return true;
  if (*error != kErrFileNotFound) return false;
  // The name found earlier in the run may be gone: look again.
  ForgetFileName(path);
  *opened = FindFileOnce(path).value_or(path);
  if (file_io::OpenFile(*opened, access, file, error, FoundRegular(path))) return true;
  // A data file whose lock was taken for a file that must exist.
  if (*error == kErrFileNotFound) EndIfRequiredUnderLock(path);
  return false;
}

// An open file that is closed on every way out.
class OpenFile {
 public:
  OpenFile(const std::string& path, file_io::Access access) {
    int error = 0;
    if (!OpenDataFile(path, access, &file_, &path_, &error)) {
      WELK_RAISE(error, (access == file_io::Access::kRead ? "read " : "write ") + path_);
    }
    open_ = true;
  }
  ~OpenFile() {
    if (open_) file_io::CloseFile(file_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  file_io::File file() const { return file_; }
  const std::string& path() const { return path_; }

  // Closes the file, raising when the close reports a lost write.
  void CloseAfterWrite() {
    open_ = false;
    if (!file_io::CloseFile(file_)) WELK_RAISE(kErrDiskWrite, "write " + path_);
  }

 private:
  std::string path_;
  file_io::File file_;
  bool open_ = false;
};

int64_t RecordOffset(int size, int n) {
  if (size <= 0 || n < 0) WELK_RAISE(kErrRangeCheck, "record " + std::to_string(n));
  return static_cast<int64_t>(size) * n;
}

// Record n of `size` bytes from the open file `opened`.
std::vector<uint8_t> RecordFrom(file_io::File file, const std::string& opened, int size, int n) {
  const int64_t at = RecordOffset(size, n);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (ReadFrom(file, opened, bytes.data(), bytes.size(), at) != bytes.size()) {
    WELK_RAISE(kErrReadPastEof, "read " + opened + ": record " + std::to_string(n) + " is beyond its end");
  }
  return bytes;
}

// The records from 0 on of the open file `opened`, at most `max_records`.
std::vector<std::vector<uint8_t>> RecordsFrom(file_io::File file, const std::string& opened, int size,
                                              int max_records) {
  RecordOffset(size, 0);
  // The whole table in one read.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) * static_cast<size_t>(std::max(max_records, 0)));
  const size_t got = ReadFrom(file, opened, bytes.data(), bytes.size(), 0);
  std::vector<std::vector<uint8_t>> records;
  for (size_t at = 0; at + static_cast<size_t>(size) <= got; at += static_cast<size_t>(size)) {
    records.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at),
                         bytes.begin() + static_cast<ptrdiff_t>(at + static_cast<size_t>(size)));
  }
  return records;
}

// The whole of the open file `opened`.
std::vector<uint8_t> WholeFrom(file_io::File file, const std::string& opened) {
  // Record files are small: most come in the first read.
  std::vector<uint8_t> bytes(16384);
  size_t got = 0;
  while ((got += ReadFrom(file, opened, bytes.data() + got, bytes.size() - got, static_cast<int64_t>(got))) ==
         bytes.size()) {
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::vector<uint8_t> ReadRawRecord(const std::string& path, int size, int n) {
  RecordOffset(size, n);
  OpenFile file(path, file_io::Access::kRead);
  return RecordFrom(file.file(), file.path(), size, n);
}

void WriteRawRecord(const std::string& path, int size, int n, const uint8_t* bytes) {
  const int64_t at = RecordOffset(size, n);
  OpenFile file(path, file_io::Access::kReadWrite);
  WriteTo(file.file(), file.path(), bytes, static_cast<size_t>(size), at);
  file.CloseAfterWrite();
}

void ChangeRawRecord(const std::string& path, int size, int n,
                     const std::function<void(uint8_t* bytes)>& change) {
  const int64_t at = RecordOffset(size, n);
  OpenFile file(path, file_io::Access::kReadWrite);
  std::vector<uint8_t> bytes = RecordFrom(file.file(), file.path(), size, n);
  change(bytes.data());
  WriteTo(file.file(), file.path(), bytes.data(), bytes.size(), at);
  file.CloseAfterWrite();
}

std::vector<std::vector<uint8_t>> ReadRawRecords(const std::string& path, int size,
                                                 int max_records) {
  RecordOffset(size, 0);
  OpenFile file(path, file_io::Access::kRead);
  return RecordsFrom(file.file(), file.path(), size, max_records);
}

RecordFile::RecordFile(const std::string& path) {
  int error = 0;
  writable_ = OpenDataFile(path, file_io::Access::kReadWrite, &file_, &opened_, &error);
  // A file this account may only read: its reads are made all the same,
  // its writes refused as the open for them would be.
  if (!writable_ &&
      (error != kErrAccessDenied || !OpenDataFile(path, file_io::Access::kRead, &file_, &opened_, &error))) {
    WELK_RAISE(error, "read " + opened_);
  }
  open_ = true;
}

RecordFile::~RecordFile() {
  if (open_) file_io::CloseFile(file_);
}

std::vector<uint8_t> RecordFile::Read(int size, int n) { return RecordFrom(file_, opened_, size, n); }

std::vector<std::vector<uint8_t>> RecordFile::ReadAll(int size, int max_records) {
  return RecordsFrom(file_, opened_, size, max_records);
}

std::vector<uint8_t> RecordFile::ReadWhole() { return WholeFrom(file_, opened_); }

void RecordFile::Write(int size, int n, const uint8_t* bytes) {
  const int64_t at = RecordOffset(size, n);
  if (!writable_) WELK_RAISE(kErrAccessDenied, "write " + opened_);
  WriteTo(file_, opened_, bytes, static_cast<size_t>(size), at);
}

void RecordFile::Close() {
  if (!open_) return;
  open_ = false;
  if (!file_io::CloseFile(file_)) WELK_RAISE(kErrDiskWrite, "write " + opened_);
}

std::vector<uint8_t> ReadRawFile(const std::string& path) {
  OpenFile file(path, file_io::Access::kRead);
  return WholeFrom(file.file(), file.path());
}

void ReplaceRawRecords(const std::string& path, int size,
                       const std::map<int, std::vector<uint8_t>>& records) {
  std::vector<uint8_t> bytes = ReadRawFile(path);
  for (const auto& [n, image] : records) {
    const int64_t at = RecordOffset(size, n);
    if (image.size() != static_cast<size_t>(size) ||
        static_cast<size_t>(at) + image.size() > bytes.size()) {
      WELK_RAISE(kErrReadPastEof, "read " + ResolveFileName(path) + ": record " + std::to_string(n) + " is beyond its end");
    }
    std::copy(image.begin(), image.end(), bytes.begin() + at);
  }
  CreateRawFile(path, bytes);
}

void CreateRawFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace welk
