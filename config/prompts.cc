// The tool's questions: directories, yes/no keys and typed names.
#include <cctype>
#include <cstdint>

#include "store/files.h"
#include "kit/text.h"
#include "config/config_tool.h"

namespace welk {
namespace {

// host_dir is a string[255]; a longer directory could not be stored whole.
constexpr size_t kMaxDirectory = 255;

// The cast matters: where char is signed, letters above 127 would be negative, count as below 32
// and be refused as control characters.
bool HasControlCharacter(const std::string& text) {
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
  }
  return false;
}

}  // namespace

// Asks until DirectoryProblem finds nothing wrong; only an exception ends the loop otherwise. The
// separator is added before the check, so the returned directory ends in one, and 255 typed
// characters without it become 256 and are refused.
std::string AskDirectory(ConfigTool& tool, const std::string& question,
                         const std::string& default_shown, const std::string& required_file) {
  Env& env = tool.env;
  while (true) {
    WriteLocalLine(env);
    WriteLocal(env, question + "`0(`$" + default_shown + "`0)`2:`% ");
    std::string dir = env.LocalReadLine(255);
    if (dir.empty()) dir = default_shown;
    if (dir.back() != kPathSeparator) dir += kPathSeparator;
    WriteLocalLine(env);
    WriteLocal(env, "`2Path is ... ");
    if (!DirectoryProblem(dir, required_file)) {
      WriteLocalLine(env, "`0VERIFIED!");
      LocalMorePause(env);
      return dir;
    }
    WriteLocalLine(env, "`4INVALID.");
    LocalMorePause(env);
  }
}

std::optional<std::string> DirectoryProblem(const std::string& dir, const std::string& required_file) {
  if (dir.size() > kMaxDirectory) return "the directory's name is longer than 255 characters";
  // A control character (a stray NUL above all) would make the existence
  // test look at another path than the one stored.
  if (HasControlCharacter(dir)) return "the directory's name holds a control character";
  if (!FileExists(JoinPath(dir, required_file))) return ShownDirectory(dir) + " holds no " + required_file;
  return std::nullopt;
}

// Drops trailing separators but keeps the last character, so a root directory made of one
// separator stays as it is.
std::string ShownDirectory(const std::string& dir) {
  std::string shown = dir;
  while (shown.size() > 1 && shown.back() == kPathSeparator) shown.pop_back();
  return shown;
}

// One key decides. With yes as the default anything but N is yes; otherwise only Y is, so a stray
// key at a reset question means no.
bool AskYesNo(ConfigTool& tool, bool yes_default) {
  const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(tool.env.LocalReadKey())));
  const bool yes = yes_default ? key != 'N' : key == 'Y';
  WriteLocalLine(tool.env, yes ? "Y" : "N");
  return yes;
}

void WriteLocalLineAt(Env& env, int column, int row, const std::string& text) {
  env.LocalGotoXY(column, row);
  WriteLocalLine(env, text);
}

int16_t ReadNumber16(Env& env) { return FittingOrZero<int16_t>(ParseDecimal(env.LocalReadLine(255))); }

int32_t ReadNumber32(Env& env) { return FittingOrZero<int32_t>(ParseDecimal(env.LocalReadLine(255))); }

// Control characters go first and the cut comes after, so they use up none of max_length: a tab
// and five letters with a limit of 5 keep all five letters.
std::string TypedText(const std::string& line, size_t max_length) {
  std::string text;
  for (char c : line) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) continue;
    text += c;
  }
  if (text.size() > max_length) text.resize(max_length);
  return text;
}

}  // namespace welk
