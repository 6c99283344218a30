// The parts of the file layer that are the same on every system.
#include "store/file_io.h"

#include <algorithm>
#include <vector>

namespace welk::file_io {

LockOwner Owner(File lock, const std::string& content) {
  // One byte more than `content`, to tell an empty lock from a written one.
  std::vector<uint8_t> start(content.size() + 1);
  const long got = ReadAt(lock, start.data(), start.size(), 0);
  if (content.empty()) return got == 0 ? LockOwner::kThis : LockOwner::kOther;
  if (got >= static_cast<long>(content.size()) && std::equal(content.begin(), content.end(), start.begin())) {
    return LockOwner::kThis;
  }
  return LockOwner::kOther;
}

}  // namespace welk::file_io
