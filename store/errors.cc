/*
 * Raises internal errors and words them for reports. RaiseInternalError packs the source location
 * into two 16-bit numbers and throws; ErrorDescription later joins the number's text from
 * ErrorText with the detail cleaned by ShownText. ErrorClass and OpenErrorNumber are plain
 * mappings from a number, and nothing is kept between calls.
 */
#include "store/errors.h"

#include <cerrno>
#include <string>
#include <string_view>

namespace welk {
namespace {

// FNV-1a over the base name, folded to 16 bits: the same file always gives
// the same segment, whatever directory it was built in.
uint16_t SegmentOf(const char* file) {
  std::string_view path = file != nullptr ? file : "";
  // Both separators count, so "store/errors.cc" and "store\errors.cc" give one segment.
  size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : path) {
    // The cast stops a char above 127 from being sign-extended, which would flip the hash's upper
    // bits where char is signed.
    hash ^= static_cast<uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace

void RaiseInternalError(int error_number, const char* file, int line,
                        const std::string& what) {
  throw InternalError(error_number, SegmentOf(file),
                      static_cast<uint16_t>(line & 0xFFFF), what);
}

// Numbers outside the four ranges, such as 0 or 250, are unknown. Each label is padded to 16
// characters so that text after it lines up.
std::string ErrorClass(int n) {
  if (n >= 1 && n <= 99) return "DOS ERROR      :";
  if (n >= 100 && n <= 149) return "I/O ERROR      :";
  if (n >= 150 && n <= 199) return "CRITICAL ERROR :";
  if (n >= 200 && n <= 249) return "FATAL ERROR    :";
  return "UNKNOWN ERROR  :";
}

std::string ErrorText(int n) {
  struct Entry {
    int number;
    std::string_view text;
  };
  static constexpr Entry kTexts[] = {
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {6, "Bad file handle"},
      {12, "Bad file access code"},
      {15, "Bad drive number"},
      {16, "Can't remove current dir"},
      {17, "Can't rename across drives"},
      {100, "Disk read error, read past eof on Typed File"},
      {101, "Disk write error"},
      {102, "File not assigned"},
      {103, "File not open"},
      {104, "File not open for input"},
      {105, "File not open for output"},
      {106, "Bad numeric format"},
      {150, "Disk is write-protected"},
      {151, "Unknown diskette unit"},
      {152, "Drive not ready"},
      {153, "Unknown command"},
      {154, "CRC error in data"},
      {155, "Bad drive request structure length"},
      {156, "Disk seek error"},
      {157, "Unknown diskette type"},
      {158, "Sector not found"},
      {159, "Printer out of paper"},
      {160, "Device write fault"},
      {161, "Device read fault"},
      {162, "Hardware failure"},
      {200, "Division by zero"},
      {201, "Range check"},
      {202, "Stack overflow"},
      {203, "Heap overflow (Not enough memory to run)"},
      {204, "Bad pointer operation"},
      {205, "Floating point overflow"},
      {206, "Floating point underflow"},
      {207, "Bad floating point operation"},
  };
  // An unlisted number falls through to its decimal form: 7 gives "7", though ErrorClass still
  // calls it a DOS error.
  for (const Entry& entry : kTexts) {
    if (entry.number == n) return std::string(entry.text);
  }
  return std::to_string(n);
}

std::string ErrorDescription(const InternalError& error) {
  const std::string what = error.what();
  std::string text = ErrorText(error.error_number);
  // Error 5 raised with "write a.dat" reads "File access denied (write a.dat)"; with no detail the
  // brackets are left out.
  if (!what.empty()) text += " (" + ShownText(what) + ")";
  return text;
}

std::string ShownText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    // Compared as unsigned: a signed char above 127 would be negative, pass the test for below 32
    // and turn accented letters into "?".
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return shown;
}

int OpenErrorNumber(int os_error) {
  // ENOTDIR means that a part of the path used as a directory is something else, so it counts as
  // missing too.
  return os_error == ENOENT || os_error == ENOTDIR ? kErrFileNotFound : kErrAccessDenied;
}

}  // namespace welk
