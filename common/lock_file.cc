#include "common/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/errors.h"
#include "common/files.h"
#include "common/text.h"

namespace welk {
namespace {

constexpr int kPollMillis = 50;
// The wait count at which a lock is taken for stale: after the ninth wait.
constexpr int kStaleCount = 10;

enum class Take { kTaken, kHeld, kFailed };

// The exclusive create keeps out a second holder between the presence test
// and the create.
Take TryCreate(const std::string& lock_name) {
  int fd = ::open(ResolveFileName(lock_name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    ::close(fd);
    return Take::kTaken;
  }
  return errno == EEXIST ? Take::kHeld : Take::kFailed;
}

[[noreturn]] void EndForMissingFile(Env& env, const std::string& name) {
  WriteLocalLine(env, name + " does not exist!");
  try {
    WriteTextLines("error.log", {name + " Did Not Exist!"});
  } catch (const InternalError&) {
    // The notice on the console stands; the end must come all the same.
  }
  MissingDataFile end;
  end.exit_code = 0;
  end.name = name;
  throw end;
}

}  // namespace

std::string LockName(const std::string& data_file) {
  std::string name = ResolveFileName(data_file);
  if (name.empty()) return "X";
  name.back() = 'X';
  return name;
}

void LockFile(Env& env, const std::string& data_file, bool must_exist) {
  if (must_exist && !FileExists(data_file)) EndForMissingFile(env, data_file);
  std::string lock_name = LockName(data_file);
  int count = 1;
  while (true) {
    while (FileExists(lock_name)) {
      env.SleepMillis(kPollMillis);
      ++count;
      if (count == kStaleCount) DeleteIfExists(lock_name);
    }
    // A create that fails for any reason but a holder is not reported.
    if (TryCreate(lock_name) != Take::kHeld) return;
  }
}

void UnlockFile(const std::string& data_file) { DeleteIfExists(LockName(data_file)); }

}  // namespace welk
