#include "common/record_io.h"

#include <algorithm>

#include "common/errors.h"
#include "common/file_io.h"
#include "common/files.h"

namespace welk {
namespace {

// An open file that is closed on every way out.
class OpenFile {
 public:
  OpenFile(const std::string& path, file_io::Access access) : path_(ResolveFileName(path)) {
    int error = 0;
    if (!file_io::OpenFile(path_, access, &file_, &error)) WELK_RAISE(error, "cannot open " + path_);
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
    if (done < 0) WELK_RAISE(kErrReadPastEof, "cannot read " + path_);
    return static_cast<size_t>(done);
  }

  void WriteAt(const uint8_t* bytes, size_t size, int64_t at) {
    if (!file_io::WriteAt(file_, bytes, size, at)) WELK_RAISE(kErrDiskWrite, "cannot write " + path_);
  }

  void SetPermissionsLike(const std::string& like) { file_io::CopyPermissions(like, file_); }

  // Forces the written bytes to the disk.
  void Sync() {
    if (!file_io::SyncFile(file_)) WELK_RAISE(kErrDiskWrite, "cannot write " + path_);
  }

  // Closes the file, raising when the close reports a lost write.
  void CloseAfterWrite() {
    open_ = false;
    if (!file_io::CloseFile(file_)) WELK_RAISE(kErrDiskWrite, "cannot write " + path_);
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
    WELK_RAISE(kErrReadPastEof, "record " + std::to_string(n) + " beyond the end of " + path);
  }
  return bytes;
}

void WriteRawRecord(const std::string& path, int size, int n, const uint8_t* bytes) {
  int64_t at = RecordOffset(size, n);
  OpenFile file(path, file_io::Access::kReadWrite);
  file.WriteAt(bytes, static_cast<size_t>(size), at);
  file.CloseAfterWrite();
}

std::vector<std::vector<uint8_t>> ReadRawRecords(const std::string& path, int size,
                                                 int max_records) {
  RecordOffset(size, 0);
  OpenFile file(path, file_io::Access::kRead);
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int n = 0; n < max_records; ++n) {
    if (file.ReadAt(bytes.data(), bytes.size(), static_cast<int64_t>(size) * n) != bytes.size()) {
      break;
    }
    records.push_back(bytes);
  }
  return records;
}

void ReplaceRawRecords(const std::string& path, int size,
                       const std::map<int, std::vector<uint8_t>>& records) {
  std::vector<uint8_t> bytes;
  {
    OpenFile file(path, file_io::Access::kRead);
    uint8_t chunk[16384];
    for (size_t got; (got = file.ReadAt(chunk, sizeof chunk, static_cast<int64_t>(bytes.size()))) > 0;) {
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
  }
  for (const auto& [n, image] : records) {
    const int64_t at = RecordOffset(size, n);
    if (image.size() != static_cast<size_t>(size) ||
        static_cast<size_t>(at) + image.size() > bytes.size()) {
      WELK_RAISE(kErrReadPastEof, "record " + std::to_string(n) + " beyond the end of " + path);
    }
    std::copy(image.begin(), image.end(), bytes.begin() + at);
  }
  CreateRawFile(path, bytes);
}

void CreateRawFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The new file is written beside the old one, flushed and renamed over it,
  // so an end at any moment leaves either the old file or the new one whole.
  const std::string target = ResolveFileName(path);
  const std::string fresh = target + ".~" + std::to_string(file_io::ProcessId());
  try {
    OpenFile file(fresh, file_io::Access::kCreate);
    // LORD may run under another account: keep the old file's permissions.
    file.SetPermissionsLike(target);
    file.WriteAt(bytes.data(), bytes.size(), 0);
    file.Sync();
    file.CloseAfterWrite();
    if (!file_io::MoveOver(fresh, target)) {
      WELK_RAISE(kErrDiskWrite, "cannot replace " + target);
    }
  } catch (...) {
    file_io::RemoveFile(fresh);
    throw;
  }
}

}  // namespace welk
