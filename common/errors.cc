#include "common/errors.h"

#include <cerrno>
#include <string_view>

namespace welk {
namespace {

// FNV-1a over the base name, folded to 16 bits: the same file always gives
// the same segment, whatever directory it was built in.
uint16_t SegmentOf(const char* file) {
  // A null name counts as empty, as a string_view must not be built from null; the loop is then
  // skipped and the result is 0x811C ^ 0x9DC5 = 0x1CD9.
  std::string_view path = file != nullptr ? file : "";
  size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : path) {
    // Without the cast, a byte above 127 would sign-extend where char is signed and give another
    // hash there.
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace

void RaiseInternalError(int error_number, const char* file, int line,
                        const std::string& what) {
  // Lines past 65535 wrap: 70000 is stored as 4464.
  throw InternalError(error_number, SegmentOf(file),
                      static_cast<uint16_t>(line & 0xFFFF), what);
}

int OpenErrorNumber(int os_error) {
  return os_error == ENOENT || os_error == ENOTDIR ? kErrFileNotFound : kErrAccessDenied;
}

}  // namespace welk
