#include "common/lock_file.h"

#include <optional>

#include "common/errors.h"
#include "common/file_io.h"
#include "common/files.h"
#include "common/text.h"

namespace welk {
namespace {

constexpr int kPollMillis = 50;
// The wait count at which a lock is taken for stale: after the ninth wait.
constexpr int kStaleCount = 10;

// A stamp tells one lock file from the next one a later holder creates under
// the same name: a lock that changes hands between two polls is not stale.
using LockStamp = file_io::FileStamp;

// The lock as it is now, or nullopt when no lock of any case is there.
std::optional<LockStamp> StampOf(const std::string& lock_name) {
  return file_io::StampOf(ResolveFileName(lock_name));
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
  // The count restarts when another holder's lock appears, so only a lock
  // that stood through all nine waits is broken; counting across holders
  // would break a live lock under steady contention and lose an update.
  // Each lock file is broken once; a later holder's lock that goes stale too
  // gets its own nine waits, so a node never waits for ever.
  int count = 1;
  std::optional<LockStamp> seen;
  while (true) {
    while (std::optional<LockStamp> stamp = StampOf(lock_name)) {
      if (stamp != seen) {
        seen = stamp;
        count = 1;
      }
      if (count == kStaleCount) {
        DeleteIfExists(lock_name);
        seen.reset();
        continue;
      }
      env.SleepMillis(kPollMillis);
      ++count;
    }
    // The exclusive create keeps out a second holder between the presence
    // test and the create. The test has just found no lock of any case, so
    // the name is created as spelled: looking it up again would scan the
    // directory twice. A create that fails for any reason but a holder is not
    // reported.
    if (file_io::CreateExclusive(lock_name) != file_io::Create::kExists) return;
  }
}

void UnlockFile(const std::string& data_file) { DeleteIfExists(LockName(data_file)); }

}  // namespace welk
