#include "common/lock_file.h"

#include <algorithm>
#include <optional>
#include <vector>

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

struct FoundLock {
  std::string path;
  LockStamp stamp;
};

// The spellings a lock may have: as formed from the data file's name on
// disk, and its name part all in upper case (DOS tools) and all in lower
// case. Testing these few costs the same beside 10 files or 1,000, which a
// reading of the whole directory for any case would not. Where the file
// system ignores case, the name as formed is all of them.
std::vector<std::string> LockSpellings(const std::string& lock_name) {
  std::vector<std::string> spellings = {lock_name};
  if (file_io::NamesIgnoreCase()) return spellings;
  size_t cut = lock_name.size();
  while (cut > 0 && lock_name[cut - 1] != '/' && lock_name[cut - 1] != kPathSeparator) --cut;
  for (const bool upper : {true, false}) {
    std::string spelled = lock_name;
    for (size_t i = cut; i < spelled.size(); ++i) {
      const char c = spelled[i];
      if (upper && c >= 'a' && c <= 'z') spelled[i] = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') spelled[i] = static_cast<char>(c - 'A' + 'a');
    }
    if (std::find(spellings.begin(), spellings.end(), spelled) == spellings.end()) {
      spellings.push_back(spelled);
    }
  }
  return spellings;
}

// The lock as it is now, or nullopt when none of its spellings is there.
std::optional<FoundLock> FindLock(const std::vector<std::string>& spellings) {
  for (const std::string& path : spellings) {
    if (std::optional<LockStamp> stamp = file_io::StampOf(path)) return FoundLock{path, *stamp};
  }
  return std::nullopt;
}

// The lock name of a data file name already resolved.
std::string LockNameOfResolved(std::string name) {
  if (name.empty()) return "X";
  name.back() = 'X';
  return name;
}

[[noreturn]] void EndForMissingFile(Env& env, const std::string& name) {
  WriteLocalLine(env, name + " does not exist!");
  try {
    // Added at the end: "error.log" is ERROR.LOG, whose earlier entries stay.
    AppendTextLines("error.log", {name + " Did Not Exist!"});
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
  return LockNameOfResolved(ResolveFileName(data_file));
}

void LockFile(Env& env, const std::string& data_file, bool must_exist) {
  TakeLock(env, data_file, must_exist);
}

std::string TakeLock(Env& env, const std::string& data_file, bool must_exist) {
  const std::optional<std::string> found = FindFile(data_file);
  if (must_exist && !found) EndForMissingFile(env, data_file);
  const std::string lock_name = LockNameOfResolved(found.value_or(data_file));
  // The count restarts when another holder's lock appears, so only a lock
  // that stood through all nine waits is broken; counting across holders
  // would break a live lock under steady contention and lose an update.
  // Each lock file is broken once; a later holder's lock that goes stale too
  // gets its own nine waits, so a node never waits for ever.
  const std::vector<std::string> spellings = LockSpellings(lock_name);
  int count = 1;
  LockStamp seen{};
  bool seen_one = false;
  while (true) {
    while (std::optional<FoundLock> held = FindLock(spellings)) {
      if (!seen_one || !(seen == held->stamp)) {
        seen = held->stamp;
        seen_one = true;
        count = 1;
      }
      if (count == kStaleCount) {
        file_io::RemoveFile(held->path);
        seen_one = false;
        continue;
      }
      env.SleepMillis(kPollMillis);
      ++count;
    }
    // The exclusive create keeps out a second holder between the presence
    // test and the create. The test has just found none of the lock's
    // spellings, so the name is created as formed. A create that fails for
    // any reason but a holder is not reported.
    if (file_io::CreateExclusive(lock_name) != file_io::Create::kExists) return lock_name;
  }
}

void UnlockFile(const std::string& data_file) { DeleteIfExists(LockName(data_file)); }

void ReleaseLock(const std::string& lock_file) { file_io::RemoveFile(lock_file); }

}  // namespace welk
