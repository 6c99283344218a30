// Paths and file names.
//
// LORD and the DOS tools spell the same file in upper case in one place and in
// lower case in another; on a case-sensitive file system every spelling must
// reach the same file. ResolveFileName looks the last component up in its
// directory without regard to case: an existing file of any case is the
// file; a name that matches nothing is used as spelled (a new file gets that
// name). Directories here end with the host's separator.
#ifndef WELKMORE_COMMON_FILES_H_
#define WELKMORE_COMMON_FILES_H_

#include <optional>
#include <string>
#include <vector>

namespace welk {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// `dir` with a separator added when it does not end in one (an empty
// directory stays empty: a name alone means the current directory).
std::string WithSeparator(const std::string& dir);

// `dir` + `name`, with a separator between them when `dir` lacks one.
std::string JoinPath(const std::string& dir, const std::string& name);

// The existing file that `path` names without regard to the case of its last
// component, or `path` as spelled when there is none.
std::string ResolveFileName(const std::string& path);

// A file of that name (any case) is present. A name without a directory is
// looked up in the current directory.
bool FileExists(const std::string& path);

// Erases the file (any case) when it is present; nothing happens otherwise.
void DeleteIfExists(const std::string& path);

// The current directory, ending with the separator.
std::string CurrentDirectory();

// The directory of the running program file, ending with the separator.
std::string ProgramDirectory();

// The text-file helpers below resolve their path like FileExists.

// The lines of a text file (CR LF or LF ends), without their ends; nullopt
// when the file cannot be opened.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& path);

// The first line of a text file, cut to `max_length` characters; nullopt
// when the file cannot be opened. An empty file gives "".
std::optional<std::string> ReadFirstLine(const std::string& path, size_t max_length = 255);

// Creates or replaces a text file with `lines`, each followed by CR LF.
// Raises an internal error when it cannot be written.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines);

// Adds `lines`, each followed by CR LF, at the end of a text file, creating
// it when it is missing. Raises an internal error when it cannot be written.
void AppendTextLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace welk

#endif  // WELKMORE_COMMON_FILES_H_
