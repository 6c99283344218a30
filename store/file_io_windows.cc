// The file calls on Windows: CreateFile with every share mode (other nodes
// read, write and replace the same files), positioned ReadFile/WriteFile,
// MoveFileEx for the replace; for the locks, the holder's process and its
// renewal thread. Names already ignore case here.
#define NOMINMAX
#include <windows.h>

#include <cwchar>
#include <map>
#include <string>

#include "store/file_io.h"

namespace welk::file_io {
namespace {

HANDLE Handle(File file) { return reinterpret_cast<HANDLE>(file.handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file another process is just replacing or erasing answers "access
// denied" for a moment; such a call is tried again this often.
constexpr int kBusyTries = 50;

// A replace waits this many tries (about two seconds) for readers elsewhere.
constexpr int kReplaceTries = 2000;

bool Busy(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

int64_t Ticks(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

OVERLAPPED At(int64_t at) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(at) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(at) >> 32);
  return where;
}

}  // namespace

bool NamesIgnoreCase() { return true; }

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Kind KindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::kMissing;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 ? Kind::kRegular : Kind::kOther;
}

// The attributes are the link's own: a link naming nothing still has them.
bool NameTaken(const std::string& path) { return PathExists(path); }

bool ForEachName(const std::string& dir, const std::function<bool(const std::string&)>& visit) {
  WIN32_FIND_DATAA entry;
  const std::string pattern = (dir.empty() ? std::string(".\\") : dir) + "*";
  HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    if (visit(entry.cFileName)) break;
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return true;
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::string CurrentDir() {
  char buffer[MAX_PATH];
  const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

std::string ProgramPath() {
  char buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

namespace {

// An open handle on a plain disk file: no reparse point (a link or a mount
// point opened as itself), no directory, no device or pipe.
bool IsPlainDiskFile(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

HANDLE OpenWithRetries(const std::string& path, DWORD rights, DWORD disposition, DWORD flags,
                       DWORD* last) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < kBusyTries; ++tries) {
    handle = CreateFileA(path.c_str(), rights, kShareAll, nullptr, disposition, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) break;
    *last = GetLastError();
    if (!Busy(*last)) break;
    Sleep(1);
  }
  return handle;
}

}  // namespace

std::optional<int64_t> AgeSeconds(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (Ticks(now) - Ticks(data.ftLastWriteTime)) / 10000000;
}

// The handle's type is known here without a question to a share, so every
// open checks it: `seen_regular` saves nothing on this system.
bool OpenFile(const std::string& path, Access access, File* file, int* error, bool /*seen_regular*/) {
  DWORD rights = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (access == Access::kReadWrite) rights = GENERIC_READ | GENERIC_WRITE;
  if (access == Access::kCreateNew) {
    // CREATE_NEW fails on any existing name, a link's too: it never follows one.
    rights = GENERIC_WRITE;
    disposition = CREATE_NEW;
  }
  if (access == Access::kAppend) {
    rights = FILE_APPEND_DATA;
    disposition = OPEN_ALWAYS;
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  }
  DWORD last = 0;
  HANDLE handle = OpenWithRetries(path, rights, disposition, flags, &last);
  // Only a disk file; an append also not through a link.
  auto plain = [&] { return access == Access::kAppend ? IsPlainDiskFile(handle) : GetFileType(handle) == FILE_TYPE_DISK; };
  if (handle != INVALID_HANDLE_VALUE && !plain()) {
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    last = ERROR_ACCESS_DENIED;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    *error = last == ERROR_FILE_NOT_FOUND || last == ERROR_PATH_NOT_FOUND ? 2 : 5;
    return false;
  }
  file->handle = reinterpret_cast<intptr_t>(handle);
  return true;
}

ReadOpen OpenRegularForRead(const std::string& path, File* file) {
  DWORD last = 0;
  HANDLE handle = OpenWithRetries(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &last);
  if (handle == INVALID_HANDLE_VALUE) {
    if (last == ERROR_FILE_NOT_FOUND || last == ERROR_PATH_NOT_FOUND) return ReadOpen::kMissing;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return directory ? ReadOpen::kNotRegular : ReadOpen::kFailed;
  }
  // A link followed to a disk file is fine for a read; a device is not.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return ReadOpen::kNotRegular;
  }
  file->handle = reinterpret_cast<intptr_t>(handle);
  return ReadOpen::kOpened;
}

long ReadAt(File file, uint8_t* out, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    OVERLAPPED where = At(at + static_cast<int64_t>(done));
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(size - done > 1u << 30 ? 1u << 30 : size - done);
    if (!ReadFile(Handle(file), out + done, want, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    done += got;
    if (got < want) break;  // the end of the file
  }
  return static_cast<long>(done);
}

WholeRead ReadWhole(const std::string& path, size_t limit, std::string* bytes) {
  File file;
  switch (OpenRegularForRead(path, &file)) {
    case ReadOpen::kOpened:
      break;
    case ReadOpen::kMissing:
      return WholeRead::kMissing;
    case ReadOpen::kNotRegular:
      return WholeRead::kNotRegular;
    case ReadOpen::kFailed:
      return WholeRead::kFailed;
  }
  // One byte more than the limit tells a file that is too large.
  bytes->assign(limit + 1, '\0');
  const long got = ReadAt(file, reinterpret_cast<uint8_t*>(bytes->data()), bytes->size(), 0);
  CloseFile(file);
  const WholeRead result = got < 0                                ? WholeRead::kFailed
                           : static_cast<size_t>(got) > limit ? WholeRead::kTooLarge
                                                              : WholeRead::kRead;
  bytes->resize(result == WholeRead::kRead ? static_cast<size_t>(got) : 0);
  return result;
}

bool WriteAt(File file, const uint8_t* bytes, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    OVERLAPPED where = At(at + static_cast<int64_t>(done));
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(size - done > 1u << 30 ? 1u << 30 : size - done);
    if (!WriteFile(Handle(file), bytes + done, want, &put, &where) || put == 0) return false;
    done += put;
  }
  return true;
}

bool WriteAll(File file, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(size - done > 1u << 30 ? 1u << 30 : size - done);
    if (!WriteFile(Handle(file), bytes + done, want, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

// Windows keeps access rights on the directory's inheritance; a replaced
// file gets them from there.
void CopyPermissions(const std::string&, File) {}

bool SyncFile(File file) { return FlushFileBuffers(Handle(file)) != 0; }

bool CloseFile(File file) { return CloseHandle(Handle(file)) != 0; }

// Since Windows 10 a file can take the place of one that other processes
// have open (they keep reading the old one): the rename of the POSIX kind.
bool RenameOverOpenFile(const std::string& fresh, const std::string& target) {
  wchar_t full[MAX_PATH];
  std::wstring wide(MAX_PATH, L'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, wide.data(), MAX_PATH);
  if (n <= 0 || GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr) == 0) return false;
  struct RenameInfo {  // FILE_RENAME_INFO with its flags
    DWORD flags;
    HANDLE root;
    DWORD name_bytes;
    wchar_t name[MAX_PATH];
  } info{};
  constexpr DWORD kReplaceIfExists = 1;
  constexpr DWORD kPosixSemantics = 2;
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  info.flags = kReplaceIfExists | kPosixSemantics;
  info.name_bytes = static_cast<DWORD>(wcslen(full) * sizeof(wchar_t));
  wcscpy(info.name, full);
  HANDLE handle = CreateFileA(fresh.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool renamed = SetFileInformationByHandle(handle, kFileRenameInfoEx, &info, sizeof info) != 0;
  CloseHandle(handle);
  return renamed;
}

bool MoveOver(const std::string& fresh, const std::string& target) {
  if (RenameOverOpenFile(fresh, target)) return true;
  // Older systems refuse to replace a file that is open anywhere: wait for
  // the other node's read to end.
  for (int tries = 0; tries < kReplaceTries; ++tries) {
    if (MoveFileExA(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    if (!Busy(GetLastError())) return false;
    Sleep(1);
  }
  return false;
}

Create CreateExclusive(const std::string& path, const std::string& content, int* error) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    const bool written = WriteAll(File{reinterpret_cast<intptr_t>(handle)}, content.data(), content.size());
    if (!written) {  // a part would name no holder
      SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
      SetEndOfFile(handle);
    }
    CloseHandle(handle);
    return written ? Create::kCreated : Create::kCreatedEmpty;
  }
  const DWORD failure = GetLastError();
  if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS) return Create::kExists;
  // A lock another node is just erasing is still there for a moment ("access
  // denied" while its deletion is pending): it is held, not a failure.
  if (Busy(failure)) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES || Busy(GetLastError())) {
      return Create::kExists;
    }
  }
  *error = failure == ERROR_PATH_NOT_FOUND || failure == ERROR_FILE_NOT_FOUND ? 2
           : failure == ERROR_DISK_FULL || failure == ERROR_HANDLE_DISK_FULL  ? 101
                                                                              : 5;
  return Create::kFailed;
}

std::optional<LockSight> LookAtLock(const std::string& path) {
  // The stamp from the directory; the content through a short open that
  // lets the holder erase the lock meanwhile.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  LockSight sight;
  // NTFS gives a name erased and created again its old creation time
  // ("tunnelling"); the write time of each new lock is its own.
  sight.stamp = FileStamp{0, 0, Ticks(data.ftLastWriteTime), Ticks(data.ftCreationTime)};
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return sight;
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    char buffer[256];
    DWORD got = 0;
    if (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) sight.content.assign(buffer, got);
    CloseHandle(handle);
  }
  return sight;
}

std::string HostName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

namespace {

std::string CreationTime(HANDLE process) {
  FILETIME created;
  FILETIME ended;
  FILETIME kernel;
  FILETIME user;
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return std::string();
  return std::to_string(Ticks(created));
}

}  // namespace

std::string ProcessStart(long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return std::string();
  const std::string start = CreationTime(process);
  CloseHandle(process);
  return start;
}

bool ProcessRuns(long pid, const std::string& start) {
  if (pid <= 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // A process of another account may refuse the question: it is there.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  if (runs && !start.empty()) {
    const std::string now = CreationTime(process);
    runs = now.empty() || now == start;
  }
  CloseHandle(process);
  return runs;
}

namespace {

// The held locks this process renews, and the one thread that renews them
// all, started with the first. The thread writes only inside the guard and
// only locks still listed, so once a holder has taken its lock off the list
// no write can reach a later holder's lock.
struct Renewed {
  std::string path;
  std::string content;
  long beat = 0;
};

struct Renewals {
  Renewals() { InitializeCriticalSection(&guard); }
  CRITICAL_SECTION guard;
  std::map<uint64_t, Renewed> held;
  uint64_t next = 1;
  int period_millis = 100;
  bool thread_runs = false;
};

Renewals& TheRenewals() {
  static auto* renewals = new Renewals;  // never destroyed: the thread runs to the end
  return *renewals;
}

DWORD WINAPI RenewAll(void*) {
  Renewals& renewals = TheRenewals();
  while (true) {
    EnterCriticalSection(&renewals.guard);
    const int period = renewals.period_millis;
    LeaveCriticalSection(&renewals.guard);
    Sleep(static_cast<DWORD>(period));
    EnterCriticalSection(&renewals.guard);
    for (auto& [id, lock] : renewals.held) {
      // OPEN_EXISTING: a lock another node broke is not made again.
      HANDLE handle = CreateFileA(lock.path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) continue;
      const File file{reinterpret_cast<intptr_t>(handle)};
      if (Owner(file, lock.content) == LockOwner::kThis) {
        const std::string content = lock.content + " beat=" + std::to_string(++lock.beat) + "\r\n";
        if (lock.content.empty() ||
            !WriteAt(file, reinterpret_cast<const uint8_t*>(content.data()), content.size(), 0)) {
          FILETIME now;
          GetSystemTimeAsFileTime(&now);
          SetFileTime(handle, nullptr, nullptr, &now);
        }
      }
      CloseHandle(handle);
    }
    LeaveCriticalSection(&renewals.guard);
  }
  return 0;
}

}  // namespace

LockRenewal::LockRenewal(const std::string& path, const std::string& content, int period_millis) {
  Renewals& renewals = TheRenewals();
  EnterCriticalSection(&renewals.guard);
  renewals.period_millis = period_millis;
  if (!renewals.thread_runs) {
    HANDLE thread =
        CreateThread(nullptr, 256 * 1024, RenewAll, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    renewals.thread_runs = thread != nullptr;
    if (thread != nullptr) CloseHandle(thread);
  }
  id_ = renewals.next++;
  renewals.held[id_] = Renewed{path, content, 0};
  LeaveCriticalSection(&renewals.guard);
}

LockRenewal::~LockRenewal() {
  Renewals& renewals = TheRenewals();
  EnterCriticalSection(&renewals.guard);
  renewals.held.erase(id_);
  LeaveCriticalSection(&renewals.guard);
}

}  // namespace welk::file_io
