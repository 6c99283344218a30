// Internal errors and ends of the program that unwind to the top level.
//
// An internal error is an I/O error on a record or text file, a record read
// past the end of its file, or a failed range or arithmetic check. It is
// raised as InternalError, carrying the classic run-time error number (2 file
// not found, 100 read past end of file, 101 disk write error, 201 range
// check, ...) and a location pair that identifies where it arose; the game's
// exit path logs it to "ERROR.LOG" and still writes the caller's records back.
// A data file that must exist and is missing ends the program through
// MissingDataFile after its notice has been written.
//
// An error on a file says which file and what was done to it: its text is
// the operation ("read", "write", "lock", "replace"), the path, and after a
// colon what went wrong when the number alone does not say it ("read
// /bbs/lord/info.1: not a regular file"). Reports show the classic wording
// with that text after it in brackets. Text from outside (a line of a file,
// a path, the caller's typing) reaches the sysop's console only through
// ShownText, so a file cannot send terminal controls there.
#ifndef WELKMORE_STORE_ERRORS_H_
#define WELKMORE_STORE_ERRORS_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/store_env.h"

namespace welk {

struct InternalError : std::runtime_error {
  InternalError(int number, uint16_t seg, uint16_t off, const std::string& what)
      : std::runtime_error(what), error_number(number), segment(seg), offset(off) {}
  int error_number;
  uint16_t segment;  // identifies the source file
  uint16_t offset;   // the line in it
};

// The ProgramEnd of a LockFile whose data file must exist and does not.
struct MissingDataFile : ProgramEnd {
  std::string name;
};

// Classic run-time error numbers used by the code.
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrReadPastEof = 100;
inline constexpr int kErrDiskWrite = 101;
inline constexpr int kErrBadNumericFormat = 106;
inline constexpr int kErrRangeCheck = 201;

// Throws InternalError with a location made from `file` and `line`: the
// segment is a 16-bit hash of the file's base name, the offset the line.
[[noreturn]] void RaiseInternalError(int error_number, const char* file, int line,
                                     const std::string& what);

// "File not found" ... by error number; any other number in decimal.
std::string ErrorText(int error_number);

// "DOS ERROR      :" ... by error number.
std::string ErrorClass(int error_number);

// The error's classic text with what it names in brackets: "Disk read error,
// read past eof on Typed File (read /bbs/welkmore/wplayer.dat: record 3 is
// beyond its end)"; control characters in it replaced.
std::string ErrorDescription(const InternalError& error);

// `text` with every control character (below 32, and 127) replaced by '?'.
std::string ShownText(std::string_view text);

// The error number of a file that could not be opened, from the OS's error
// code: 2 when the file or a directory on its path is missing, 5 otherwise.
int OpenErrorNumber(int os_error);

}  // namespace welk

#define WELK_RAISE(number, what) ::welk::RaiseInternalError((number), __FILE__, __LINE__, (what))

#endif  // WELKMORE_STORE_ERRORS_H_
