#include "store/lock_file.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "store/errors.h"
#include "store/file_io.h"
#include "store/files.h"
#include "store/move_journal.h"

namespace welk {
namespace {

constexpr int kPollMillis = 50;
// The wait count at which a lock is taken for stale: after the ninth wait.
constexpr int kStaleCount = 10;
// How often a holder renews its lock: far inside the ~450 ms a waiter
// allows, even for a thread that gets the processor late.
constexpr int kRenewMillis = 100;
// A lock naming a holder on another machine is broken only after this long
// without a change. Its holder renews it every 100 ms, but on a network
// share each renewal is a write that may take as long as the share's
// slowest write (up to 2 s on a loaded SMB or sshfs share), and the
// waiter's own look may come that late too: 5 s is more than twice that,
// and still half of the 10 s after which a wait gives up, so a waiter
// behind a machine that stopped still gets the lock in time.
constexpr int64_t kRenewedStaleMillis = 5000;
// A hold younger than this cannot have been broken: a waiter breaks a lock
// at the earliest after its ninth wait of 50 ms (~450 ms after it first
// saw it); the margin is for waits that end early. Such a hold needs no
// look at its lock before a write or at its release.
constexpr int64_t kUnbreakableMillis = 400;
// A wait that has not got the lock by then gives up.
constexpr int64_t kGiveUpMillis = 10000;

struct FoundLock {
  std::string path;
  file_io::LockSight sight;
};

// A lock this process holds: its content, when it was taken (on the
// clock of `env`) and its renewal.
struct HeldLock {
  std::string content;
  StoreEnv* env = nullptr;
  int64_t taken = 0;
  std::unique_ptr<file_io::LockRenewal> renewal;
  std::string data_file;  // as the taker named it, when it must exist; else ""
};

// The hold may have been broken by now: it is older than a waiter allows.
bool MayBeBroken(const HeldLock& held) { return held.env->NowMillis() - held.taken >= kUnbreakableMillis; }

std::map<std::string, HeldLock>& HeldLocks() {
  static std::map<std::string, HeldLock> held;
  return held;
}

int g_final_waits = 0;
// TakeLock calls under way (LocksInPlay).
int g_lock_takes = 0;

// The content of the locks this process gave up but left in place.
std::vector<std::string>& AbandonedLocks() {
  static std::vector<std::string> abandoned;
  return abandoned;
}

bool AbandonedHere(const std::string& content) {
  for (const std::string& mine : AbandonedLocks()) {
    if (!mine.empty() && content.compare(0, mine.size(), mine) == 0) return true;
  }
  return false;
}

// The journal a lock's content names, "" for none: the rest of the line
// after " journal=", up to the renewals' beat.
std::string JournalNamed(const std::string& content) {
  const std::string line = content.substr(0, content.find_first_of("\r\n"));
  const size_t at = line.find(" journal=");
  if (at == std::string::npos) return std::string();
  const size_t from = at + 9;
  const size_t beat = line.find(" beat=", from);
  return line.substr(from, beat == std::string::npos ? std::string::npos : beat - from);
}

std::string DirectoryPart(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '/' && path[cut - 1] != kPathSeparator) --cut;
  return path.substr(0, cut);
}

// This process as its locks name it, made once a process (again in a
// forked one, which has a number of its own) and thread: the threads that
// tests run as nodes each have their own, so none writes it under another.
struct Self {
  long pid = 0;
  std::string host;  // the machine's name as one word
  std::string line;  // the holder's line without the hold's number
};

const Self& ThisProcess() {
  thread_local Self self;
  if (const long pid = file_io::ProcessId(); pid != self.pid) {
    self.pid = pid;
    self.host = file_io::HostName();
    for (char& c : self.host) {
      if (static_cast<unsigned char>(c) <= ' ' || c == '=') c = '_';
    }
    const std::string start = file_io::ProcessStart(pid);
    self.line = "host=" + self.host + " pid=" + std::to_string(pid) + " start=" + (start.empty() ? "0" : start);
  }
  return self;
}

const std::string& HostWord() { return ThisProcess().host; }

struct Holder {
  std::string host;
  long pid = 0;
  std::string start;  // "" when the holder did not know it
};

// The holder a lock's content names, or nullopt for content that names
// none (an empty lock, a foreign one, a line cut by a write in progress).
std::optional<Holder> HolderOf(const std::string& content) {
  const std::string line = content.substr(0, content.find_first_of("\r\n"));
  std::vector<std::string> words;
  for (size_t at = 0; at <= line.size();) {
    const size_t end = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  auto value = [&](size_t n, const std::string& key) -> std::optional<std::string> {
    if (n >= words.size() || words[n].compare(0, key.size(), key) != 0) return std::nullopt;
    return words[n].substr(key.size());
  };
  const auto host = value(0, "host=");
  const auto pid = value(1, "pid=");
  const auto start = value(2, "start=");
  if (!host || !pid || !start || host->empty() || pid->empty() || pid->size() > 9 ||
      start->empty()) {
    return std::nullopt;
  }
  for (const std::string* digits : {&*pid, &*start}) {
    if (digits->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  }
  return Holder{*host, std::stol(*pid), *start == "0" ? std::string() : *start};
}

// Tells one hold from the next: the holder and its hold's number, without
// the renewals' beat; for a lock that names no holder, the file itself.
std::string HoldOf(const FoundLock& lock) {
  const std::string& content = lock.sight.content;
  if (HolderOf(content)) {
    const size_t hold_end = content.find_first_of(" \r\n", content.find(" hold=") + 1);
    return lock.path + "\n" + content.substr(0, hold_end);
  }
  const file_io::FileStamp& stamp = lock.sight.stamp;
  return lock.path + "\n" + std::to_string(stamp.volume) + " " + std::to_string(stamp.id) + " " +
         std::to_string(stamp.modified) + " " + std::to_string(stamp.changed) + "\n" + content;
}

// A live process of this machine holds the lock whose content this is.
bool LiveHolderHere(const std::string& content) {
  const std::optional<Holder> holder = HolderOf(content);
  if (!holder || holder->host != HostWord()) return false;
  return file_io::ProcessRuns(holder->pid, holder->start);
}

// The content names a holder on another machine. Every program that writes
// a holder's line renews it while it holds the lock, so such a lock shows a
// renewing holder from its first line on; its first renewal may come late
// on a slow share, which is why it gets the longer time from the start.
bool HolderElsewhere(const std::string& content) {
  const std::optional<Holder> holder = HolderOf(content);
  return holder && holder->host != HostWord();
}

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
    if (std::optional<file_io::LockSight> sight = file_io::LookAtLock(path)) return FoundLock{path, *sight};
  }
  return std::nullopt;
}

// What the run knows of its locks' spellings, shared by the threads that
// tests run as nodes.
std::mutex g_spellings_mutex;
std::set<std::string>& LookedFor() {
  static auto* looked_for = new std::set<std::string>;  // never destroyed: a thread may still take a lock
  return *looked_for;
}
std::set<std::string>& FoundApart() {
  static auto* apart = new std::set<std::string>;
  return *apart;
}

// True the first time the run takes the lock `lock_key`.
bool FirstTakeOf(const std::string& lock_key) {
  std::lock_guard<std::mutex> guard(g_spellings_mutex);
  return LookedFor().insert(lock_key).second;
}

// The lock `lock_key` was found in another spelling this run; with `found`,
// it just was.
bool SpelledApart(const std::string& lock_key, bool found) {
  std::lock_guard<std::mutex> guard(g_spellings_mutex);
  if (found) FoundApart().insert(lock_key);
  return FoundApart().count(lock_key) != 0;
}

[[noreturn]] void GiveUp(const std::string& lock, bool cannot_remove) {
  WELK_RAISE(kErrAccessDenied, "The lock " + lock + " stayed for " + std::to_string(kGiveUpMillis / 1000) +
                                   " seconds" + (cannot_remove ? " and cannot be removed" : ""));
}

// The lock name of a data file name already resolved.
std::string LockNameOfResolved(std::string name) {
  if (name.empty()) return "X";
  name.back() = 'X';
  return name;
}

[[noreturn]] void EndForMissingFile(StoreEnv& env, const std::string& name) {
  env.LocalWrite(name + " does not exist!\r\n");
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

// After breaking a lock whose content was `broken` and taking it as
// `lock_name`: the broken holder's journal, when there is one, is put back
// before anything else. When that fails, the lock is left as the broken
// holder's (naming its journal) for the next one, and the error raised.
void RecoverBrokenHolder(const std::string& lock_name, const std::string& data_file, const std::string& broken) {
  const std::string named = JournalNamed(broken);
  if (named.empty()) return;
  const std::string journal = JoinPath(DirectoryPart(lock_name), named);
  // The new files the holder may have left unrenamed: its replacement of
  // the data file and of the journal. Only a holder of the lock makes
  // them, so these names are no one else's now.
  if (const std::optional<Holder> holder = HolderOf(broken)) {
    const std::string own = ".~" + std::to_string(holder->pid);
    for (const std::string& stray : {data_file + own, journal + own, journal + ".undone" + own}) {
      file_io::RemoveFile(stray);
    }
  }
  try {
    RecoverJournal(journal);
  } catch (const InternalError&) {
    HeldLocks().erase(lock_name);
    try {
      ReplaceFile(lock_name, broken);
    } catch (const InternalError&) {
      // The lock stays as this process's, which no longer renews it.
    }
    throw;
  }
}

}  // namespace

std::string LockName(const std::string& data_file) {
  return LockNameOfResolved(ResolveFileName(data_file));
}

void LockFile(StoreEnv& env, const std::string& data_file, bool must_exist) {
  TakeLock(env, data_file, must_exist);
}

std::string TakeLock(StoreEnv& env, const std::string& data_file, bool must_exist) {
  // One look-up a run: a file that must exist and went later is found
  // missing by the open under the lock (EndIfRequiredUnderLock), which costs
  // no call before each take.
  std::optional<std::string> found = FindFileOnce(data_file);
  if (must_exist && !found) EndForMissingFile(env, data_file);
  const std::string lock_name = LockNameOfResolved(found.value_or(data_file));
  struct Taking {
    Taking() { ++g_lock_takes; }
    ~Taking() { --g_lock_takes; }
  } taking;
  // The count restarts whenever the lock changes (another holder's lock, a
  // renewal), so only a lock that stood unchanged through all nine waits is
  // broken; counting across holders would break a live lock under steady
  // contention and lose an update.
  // The other spellings are looked for at the run's first take of a lock,
  // and from then on only for a lock found in one of them: every node of
  // this program spells a lock as the data file on disk, so for the others
  // the one name is all of them, one look-up a take instead of three.
  const std::string lock_key = RunWideName(lock_name);
  const std::vector<std::string> spellings = FirstTakeOf(lock_key) || SpelledApart(lock_key, false)
                                                 ? LockSpellings(lock_name)
                                                 : std::vector<std::string>{lock_name};
  // Only a wait while no other lock is held may end the run: a sequence
  // under another lock finishes first.
  const bool may_end = HeldLocks().empty() && g_final_waits == 0;
  // The limit counts from the first sight of one hold, so a wait behind a
  // line of holders, each letting go in time, is no reason to give up.
  int64_t since = env.NowMillis();
  std::string hold;
  std::optional<FoundLock> seen;
  int count = 1;
  int64_t unchanged_since = since;  // when the lock seen last changed
  bool stays = false;  // the lock seen could not be removed
  int unseen = 0;      // creates refused for a lock no look found
  // The create itself is the first look: a free lock costs no look before
  // it, and where there are other spellings, they are looked at after it.
  bool create_first = true;
  std::string broken;  // the content of the lock this wait broke last
  while (true) {
    while (!create_first) {
      std::optional<FoundLock> held = FindLock(spellings);
      if (!held) break;
      if (held->path != lock_name) SpelledApart(lock_key, true);
      if (!seen || seen->path != held->path || !(seen->sight == held->sight)) {
        seen = held;
        count = 1;
        unchanged_since = env.NowMillis();
        stays = false;
        if (std::string now = HoldOf(*held); now != hold) {
          hold = std::move(now);
          since = env.NowMillis();
        }
      }
      const bool stale = AbandonedHere(held->sight.content) ||
                         (HolderElsewhere(held->sight.content)
                              ? env.NowMillis() - unchanged_since >= kRenewedStaleMillis
                              : count >= kStaleCount);
      if (stale && !stays) {
        // Looked at once more just before the removal: another waiter may
        // have broken it and taken the lock meanwhile.
        const std::optional<file_io::LockSight> again = file_io::LookAtLock(held->path);
        if (!again || !(*again == held->sight)) {
          seen.reset();
          continue;
        }
        if (LiveHolderHere(held->sight.content) && !AbandonedHere(held->sight.content)) {
          count = 1;
          unchanged_since = env.NowMillis();
        } else if (file_io::RemoveFile(held->path) || !file_io::PathExists(held->path)) {
          broken = held->sight.content;
          seen.reset();
          continue;
        } else {
          stays = true;
        }
      }
      if (env.NowMillis() - since >= kGiveUpMillis) GiveUp(held->path, stays);
      env.SleepMillis(kPollMillis);
      if (may_end) env.CheckEndWhileWaiting();
      ++count;
    }
    const bool unlooked = create_first;
    create_first = false;
    // The exclusive create keeps out a second holder between the presence
    // test and the create. The test has just found none of the lock's
    // spellings (or the create comes first), so the name is created as
    // formed.
    static long holds = 0;
    int error = 0;
    const Self& self = ThisProcess();
    const std::string hold_number = std::to_string(++holds);
    const std::string& data_path = found ? *found : data_file;
    std::string content = self.line;
    content.append(" hold=").append(hold_number).append(" journal=");
    content.append(data_path, DirectoryPart(data_path).size()).append(".j~").append(self.host);
    content.append("-").append(std::to_string(self.pid)).append("-").append(hold_number).append("\r\n");
    // The hold's age counts from before the create: where the name appears
    // before the content (a local disk), a holder stalled between the two
    // may have been broken by the time it goes on, and must look.
    const int64_t taken = env.NowMillis();
    const file_io::Create created = file_io::CreateExclusive(lock_name, content, &error);
    content.resize(content.size() - 2);
    switch (created) {
      case file_io::Create::kCreated:
      case file_io::Create::kCreatedEmpty: {
        // Made before the other spellings were looked at: where one of them
        // is there (a DOS tool's lock), this one goes again and the wait
        // begins. Made first, it keeps a node that looks meanwhile waiting.
        if (unlooked && spellings.size() > 1 &&
            std::any_of(spellings.begin() + 1, spellings.end(),
                        [](const std::string& path) { return file_io::LookAtLock(path).has_value(); })) {
          file_io::RemoveFile(lock_name);
          break;
        }
        // A hold whose content could not be written is known by its empty lock.
        if (created == file_io::Create::kCreatedEmpty) content.clear();
        HeldLock& held = HeldLocks()[lock_name];
        held.renewal = std::make_unique<file_io::LockRenewal>(lock_name, content, kRenewMillis);
        held.content = std::move(content);
        held.env = &env;
        held.taken = taken;
        held.data_file = must_exist ? data_file : std::string();
        RecoverBrokenHolder(lock_name, found.value_or(data_file), broken);
        return lock_name;
      }
      case file_io::Create::kExists:
        if (unlooked) break;  // held: the wait begins
        // Gone again before it could be seen, or just being erased: the
        // next look finds it or finds it gone.
        if (++unseen * kPollMillis >= kGiveUpMillis) GiveUp(lock_name, false);
        env.SleepMillis(1);
        break;
      case file_io::Create::kFailed:
        WELK_RAISE(error, "cannot create the lock " + lock_name);
    }
  }
}

void EndIfRequiredUnderLock(const std::string& data_file) {
  const std::string key = RunWideName(data_file);
  for (const auto& [lock_file, held] : HeldLocks()) {
    if (!held.data_file.empty() && RunWideName(held.data_file) == key) EndForMissingFile(*held.env, held.data_file);
  }
}

bool LocksInPlay() { return g_lock_takes > 0 || !HeldLocks().empty(); }

void UnlockFile(const std::string& data_file) {
  const std::string lock_name = LockName(data_file);
  if (HeldLocks().count(lock_name) != 0) {
    ReleaseLock(lock_name);
  } else {
    DeleteIfExists(lock_name);
  }
}

void ReleaseLock(const std::string& lock_file) {
  // The renewal ends first, so it never writes into a later holder's lock.
  const auto held = HeldLocks().find(lock_file);
  if (held == HeldLocks().end()) {
    // A lock given up and left for a breaker stays.
    const std::optional<file_io::LockSight> sight = file_io::LookAtLock(lock_file);
    if (sight && AbandonedHere(sight->content)) return;
    file_io::RemoveFile(lock_file);
    return;
  }
  const std::string content = held->second.content;
  const bool may_be_broken = MayBeBroken(held->second);
  HeldLocks().erase(held);
  if (!may_be_broken) {
    file_io::RemoveFile(lock_file);
    return;
  }
  // A lock that another node broke (an older program waits only ~450 ms
  // whatever the lock says) and then took is that node's: it stays.
  file_io::File lock;
  int error = 0;
  if (file_io::OpenFile(lock_file, file_io::Access::kRead, &lock, &error)) {
    const bool other = file_io::Owner(lock, content) == file_io::LockOwner::kOther;
    file_io::CloseFile(lock);
    if (other) return;
  }
  file_io::RemoveFile(lock_file);
}

std::string JournalOf(const std::string& lock_file) {
  const auto held = HeldLocks().find(lock_file);
  const std::string named = held == HeldLocks().end() ? std::string() : JournalNamed(held->second.content);
  if (named.empty()) WELK_RAISE(kErrAccessDenied, "lock " + lock_file + ": not held, so no journal");
  return JoinPath(DirectoryPart(lock_file), named);
}

std::string JournalHolder(const std::string& lock_file) {
  const auto held = HeldLocks().find(lock_file);
  return held == HeldLocks().end() ? std::string() : held->second.content;
}

void AbandonLock(const std::string& lock_file) {
  const auto held = HeldLocks().find(lock_file);
  if (held == HeldLocks().end()) return;
  AbandonedLocks().push_back(held->second.content);
  HeldLocks().erase(held);
}

bool StillHeld(const std::string& lock_file) {
  const auto held = HeldLocks().find(lock_file);
  if (held == HeldLocks().end()) return false;
  if (!MayBeBroken(held->second)) return true;
  file_io::File lock;
  int error = 0;
  if (!file_io::OpenFile(lock_file, file_io::Access::kRead, &lock, &error)) return false;
  const bool mine = file_io::Owner(lock, held->second.content) == file_io::LockOwner::kThis;
  file_io::CloseFile(lock);
  return mine;
}

std::optional<std::string> LostLock() {
  for (const auto& [lock_file, held] : HeldLocks()) {
    if (!StillHeld(lock_file)) return lock_file;
  }
  return std::nullopt;
}

ScopedFinalWaits::ScopedFinalWaits() { ++g_final_waits; }
ScopedFinalWaits::~ScopedFinalWaits() { --g_final_waits; }

}  // namespace welk
