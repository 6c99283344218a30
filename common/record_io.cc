/*
 * Moves fixed-size records, or whole files, between disk and byte vectors, addressed by path and
 * zero-based record number. RecordOffset turns a number into a byte position, and an OpenFile owns
 * the descriptor for the length of one call. WriteRawRecord and ChangeRawRecord alter the file in
 * place, while ReplaceRawRecords patches a full copy in memory and hands it to CreateRawFile.
 */
#include "common/record_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/errors.h"
#include "common/files.h"

namespace welk {
namespace {

// An open file descriptor that is closed on every way out.
class OpenFile {
 public:
  OpenFile(const std::string& path, int flags) : path_(ResolveFileName(path)) {
    fd_ = ::open(path_.c_str(), flags, 0666);
    if (fd_ < 0) WELK_RAISE(OpenErrorNumber(errno), "cannot open " + path_);
  }
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Reads up to `size` bytes at `at`; fewer only at the end of the file.
  size_t ReadAt(uint8_t* out, size_t size, off_t at) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, out + done, size - done, at + static_cast<off_t>(done));
      // A signal can interrupt the call before it moves a byte, so the same range is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) WELK_RAISE(kErrReadPastEof, "cannot read " + path_);
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  void WriteAt(const uint8_t* bytes, size_t size, off_t at) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, bytes + done, size - done, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      // Zero counts as failure too, since a write that makes no progress would otherwise repeat
      // forever.
      if (n <= 0) WELK_RAISE(kErrDiskWrite, "cannot write " + path_);
      done += static_cast<size_t>(n);
    }
  }

  // The file's size now, 0 when it cannot be told.
  size_t Size() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  }

  // Closes the file, raising when the close reports a lost write.
  void CloseAfterWrite() {
    int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same number again when
    // the raise below unwinds.
    fd_ = -1;
    if (::close(fd) != 0) WELK_RAISE(kErrDiskWrite, "cannot write " + path_);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

off_t RecordOffset(int size, int n) {
  if (size <= 0 || n < 0) WELK_RAISE(kErrRangeCheck, "record " + std::to_string(n));
  // Widened before multiplying, so the product is not limited to int: size 1000 and record 3000000
  // give 3000000000.
  return static_cast<off_t>(size) * n;
}

}  // namespace

std::vector<uint8_t> ReadRawRecord(const std::string& path, int size, int n) {
  off_t at = RecordOffset(size, n);
  OpenFile file(path, O_RDONLY);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file.ReadAt(bytes.data(), bytes.size(), at) != bytes.size()) {
    WELK_RAISE(kErrReadPastEof, "record " + std::to_string(n) + " beyond the end of " + path);
  }
  return bytes;
}

void WriteRawRecord(const std::string& path, int size, int n, const uint8_t* bytes) {
  off_t at = RecordOffset(size, n);
  OpenFile file(path, O_RDWR);
  // The file must exist, as the open flags do not create it, but a record past its end is accepted
  // and extends it. `bytes` must hold `size` bytes.
  file.WriteAt(bytes, static_cast<size_t>(size), at);
  file.CloseAfterWrite();
}

void ChangeRawRecord(const std::string& path, int size, int n,
                     const std::function<void(uint8_t* bytes)>& change) {
  off_t at = RecordOffset(size, n);
  OpenFile file(path, O_RDWR);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (file.ReadAt(bytes.data(), bytes.size(), at) != bytes.size()) {
    WELK_RAISE(kErrReadPastEof, "record " + std::to_string(n) + " beyond the end of " + path);
  }
  // If the callback throws, nothing has been written yet and the OpenFile closes on the way out.
  change(bytes.data());
  file.WriteAt(bytes.data(), bytes.size(), at);
  file.CloseAfterWrite();
}

std::vector<std::vector<uint8_t>> ReadRawRecords(const std::string& path, int size,
                                                 int max_records) {
  // Called only for its check: a size of 0 would keep the loop below from ever advancing.
  RecordOffset(size, 0);
  OpenFile file(path, O_RDONLY);
  // The whole table in one read.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) * static_cast<size_t>(std::max(max_records, 0)));
  const size_t got = file.ReadAt(bytes.data(), bytes.size(), 0);
  std::vector<std::vector<uint8_t>> records;
  // A partial record at the end is dropped: with size 100 and 250 bytes read, records start at 0
  // and 100, and 200 + 100 exceeds 250.
  for (size_t at = 0; at + static_cast<size_t>(size) <= got; at += static_cast<size_t>(size)) {
    records.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at),
                         bytes.begin() + static_cast<ptrdiff_t>(at + static_cast<size_t>(size)));
  }
  return records;
}

std::vector<uint8_t> ReadRawFile(const std::string& path) {
  OpenFile file(path, O_RDONLY);
  // Read to the end even when the file grew since its size was taken.
  std::vector<uint8_t> bytes(file.Size() + 1);
  size_t got = 0;
  // A full buffer means there may be more, hence the spare byte above. A 10-byte file fills 10 of
  // 11 and stops at once; had it grown to 30, the buffer would go 11, 22, 44.
  while ((got += file.ReadAt(bytes.data() + got, bytes.size() - got, static_cast<off_t>(got))) ==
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
    const off_t at = RecordOffset(size, n);
    // Checked while only the copy in memory has changed, so one bad record leaves the file as it
    // was.
    if (image.size() != static_cast<size_t>(size) ||
        static_cast<size_t>(at) + image.size() > bytes.size()) {
      WELK_RAISE(kErrReadPastEof, "record " + std::to_string(n) + " beyond the end of " + path);
    }
    std::copy(image.begin(), image.end(), bytes.begin() + at);
  }
  CreateRawFile(path, bytes);
}

void CreateRawFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace welk
