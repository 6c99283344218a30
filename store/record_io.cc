#include "store/record_io.h"

#include <algorithm>
#include <string_view>

#include "store/errors.h"
#include "store/file_io.h"
#include "store/files.h"

namespace welk {
namespace {

// An open file that is closed on every way out.
class OpenFile {
 public:
  // The run's look-up of the name (one a run) told whether it is a regular
  // file, so the open asks no more; a name the open finds missing is looked
  // up once again.
  OpenFile(const std::string& path, file_io::Access access) : path_(FindFileOnce(path).value_or(path)) {
    int error = 0;
    bool opened = file_io::OpenFile(path_, access, &file_, &error, FoundRegular(path));
    if (!opened && error == kErrFileNotFound) {
      // The name found earlier in the run may be gone: look again.
      ForgetFileName(path);
      path_ = FindFileOnce(path).value_or(path);
      opened = file_io::OpenFile(path_, access, &file_, &error, FoundRegular(path));
      // A data file whose lock was taken for a file that must exist.
      if (!opened && error == kErrFileNotFound) EndIfRequiredUnderLock(path);
    }
    if (!opened) WELK_RAISE(error, (access == file_io::Access::kRead ? "read " : "write ") + path_);
    open_ = true;
  }
  ~OpenFile() {
    if (open_) file_io::CloseFile(file_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Reads up to `size` bytes at `at`; fewer only at the end of the file.
  size_t ReadAt(uint8_t* out, size_t size, int64_t at) {
    const long done = file_io::ReadAt(file_, out, size, at);
    if (done < 0) WELK_RAISE(kErrReadPastEof, "read " + path_);
    return static_cast<size_t>(done);
  }

  void WriteAt(const uint8_t* bytes, size_t size, int64_t at) {
    if (!file_io::WriteAt(file_, bytes, size, at)) WELK_RAISE(kErrDiskWrite, "write " + path_);
  }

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

}  // namespace

std::vector<uint8_t> ReadRawRecord(const std::string& path, int size, int n) {
  int64_t at = RecordOffset(size, n);
  OpenFile file(path, file_io::Access::kRead);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file.ReadAt(bytes.data(), bytes.size(), at) != bytes.size()) {
    WELK_RAISE(kErrReadPastEof, "read " + ResolveFileName(path) + ": record " + std::to_string(n) + " is beyond its end");
  }
  return bytes;
}

void WriteRawRecord(const std::string& path, int size, int n, const uint8_t* bytes) {
  int64_t at = RecordOffset(size, n);
  OpenFile file(path, file_io::Access::kReadWrite);
  file.WriteAt(bytes, static_cast<size_t>(size), at);
  file.CloseAfterWrite();
}

void ChangeRawRecord(const std::string& path, int size, int n,
                     const std::function<void(uint8_t* bytes)>& change) {
  int64_t at = RecordOffset(size, n);
  OpenFile file(path, file_io::Access::kReadWrite);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file.ReadAt(bytes.data(), bytes.size(), at) != bytes.size()) {
    WELK_RAISE(kErrReadPastEof, "read " + ResolveFileName(path) + ": record " + std::to_string(n) + " is beyond its end");
  }
  change(bytes.data());
  file.WriteAt(bytes.data(), bytes.size(), at);
  file.CloseAfterWrite();
}

std::vector<std::vector<uint8_t>> ReadRawRecords(const std::string& path, int size,
                                                 int max_records) {
  RecordOffset(size, 0);
  OpenFile file(path, file_io::Access::kRead);
  // The whole table in one read.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) * static_cast<size_t>(std::max(max_records, 0)));
  const size_t got = file.ReadAt(bytes.data(), bytes.size(), 0);
  std::vector<std::vector<uint8_t>> records;
  for (size_t at = 0; at + static_cast<size_t>(size) <= got; at += static_cast<size_t>(size)) {
    records.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at),
                         bytes.begin() + static_cast<ptrdiff_t>(at + static_cast<size_t>(size)));
  }
  return records;
}

std::vector<uint8_t> ReadRawFile(const std::string& path) {
  OpenFile file(path, file_io::Access::kRead);
  // Record files are small: most come in the first read.
  std::vector<uint8_t> bytes(16384);
  size_t got = 0;
  while ((got += file.ReadAt(bytes.data() + got, bytes.size() - got, static_cast<int64_t>(got))) ==
         bytes.size()) {
    bytes.resize(bytes.size() * 2);
  }
  bytes.resize(got);
  return bytes;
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
