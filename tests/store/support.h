// Shared pieces of the data-layer tests and benchmarks: a temporary directory
// per test, a guard that restores the current directory, whole-file access
// and an Env whose sleeps really wait (for tests with several processes).
#ifndef WELKMORE_TESTS_STORE_SUPPORT_H_
#define WELKMORE_TESTS_STORE_SUPPORT_H_

#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "store/files.h"
#include "helpers/memenv/memenv.h"

namespace welk::testing {

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp here: a random name, created only when nobody has it.
    std::random_device random;
    for (int tries = 0; path_.empty() && tries < 100; ++tries) {
      const auto name = std::filesystem::temp_directory_path() / ("welk-" + std::to_string(random()));
      if (std::filesystem::create_directory(name)) path_ = name.string();
    }
    if (path_.empty()) throw std::runtime_error("no temporary directory");
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / "welk-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory with a trailing separator.
  std::string dir() const { return path_ + kPathSeparator; }
  std::string operator/(const std::string& name) const { return dir() + name; }

 private:
  std::string path_;
};

// Changes into `dir` and back to the previous directory at the end.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ChangeDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ChangeDir(const ChangeDir&) = delete;
  ChangeDir& operator=(const ChangeDir&) = delete;

 private:
  std::filesystem::path previous_;
};

// A shell command's prefix that starts the program under `strace` (its
// options; "" for none). A sanitizer's leak check cannot run in a traced
// program and would end it with an error of its own.
inline std::string Traced(const std::string& strace) {
  if (strace.empty()) return strace;
  return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " + strace;
}

// Takes every name this process may give a new file replacing `path` (a
// directory at each), so the replacement fails before it changes anything.
inline void BlockReplacements(const std::string& path) {
  for (int attempt = 0; attempt < kReplacementNameTries; ++attempt) {
    std::filesystem::create_directory(ReplacementName(path, attempt));
  }
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void PutFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool Present(const std::string& path) { return std::filesystem::exists(path); }

// MemEnv whose sleeps take real time, so lock waits between processes work.
class SleepingEnv : public MemEnv {
 public:
  void SleepMillis(int millis) override {
    MemEnv::SleepMillis(millis);
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
  }
};

}  // namespace welk::testing

#endif  // WELKMORE_TESTS_STORE_SUPPORT_H_
