// Shared fixture of the tool's tests: a temporary LORD directory and module
// directory, the scripted console, and byte builders for expected records.
#ifndef WELKMORE_TESTS_CONFIG_CONFIG_TEST_SUPPORT_H_
#define WELKMORE_TESTS_CONFIG_CONFIG_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "store/errors.h"
#include "store/files.h"
#include "store/record_io.h"
#include "store/records.h"
#include "config/config_tool.h"
#include "helpers/memenv/memenv.h"
#include "tests/store/support.h"

namespace welk::testing {

inline std::string Le16(int v) {
  const auto u = static_cast<uint16_t>(v);
  return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

inline std::string Le32(int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xFF);
  return s;
}

// A string[k] field: length byte, text, zero bytes up to k.
inline std::string Field(const std::string& text, size_t k) {
  std::string s(1, static_cast<char>(text.size()));
  s += text;
  s.resize(k + 1, '\0');
  return s;
}

inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

class ConfigToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_dir = Dir("module");
    lord_dir = Dir("lord");
  }

  // A LORD directory with its module list and news file.
  void MakeLord(const std::string& module_list, const std::string& news = "old news\r\n") {
    PutFile(lord_dir + "3rdparty.dat", module_list);
    PutFile(lord_dir + "lognow.txt", news);
  }

  // A configuration record in `dir` naming LORD's directory.
  void MakeConfig(const std::string& dir, int16_t version, int16_t host_day = 0) {
    ConfigRecord config;
    config.host_dir = lord_dir;
    config.data_version = version;
    config.max_house_level = 6;
    config.host_day = host_day;
    CreateRecordFile<ConfigRecord>(dir + "welkmo.dat", {config});
  }

  ConfigRecord Config(const std::string& dir) { return ReadRecord<ConfigRecord>(dir + "welkmo.dat", 0); }

  // Runs the tool with `keys` on the local keyboard.
  int Run(const std::string& keys) {
    env.local_keys = keys;
    return ConfigMenu(env, module_dir);
  }

  std::string Screen() const { return env.PlainLocalOutput(); }

  // A directory of that name below the test's own temporary directory.
  std::string Dir(const std::string& name) {
    std::filesystem::create_directories(root_ / name);
    return root_ / name + kPathSeparator;
  }

  MemEnv env;
  std::string module_dir;
  std::string lord_dir;

 private:
  TempDir root_;
};

// The bytes of a fresh resident record.
inline std::string FreshResidentBytes() {
  std::string r = Field("`7Unknown", 20);  // 0..20
  r += '\0';                              // building
  r += '\0';                              // owns_house
  r += Le16(99);                          // house_type
  r += Field("`7UNUSED", 30);             // 25..55
  r += std::string(67 - 56, '\0');        // horse .. bank_gold
  r += std::string(74 - 67, '\0');        // daily flags, training
  r += Le16(0);                           // safe_gems
  r += Le16(-1) + Le16(-1);               // last_robbed, last_stolen
  r += Le16(0);                           // crimes
  r += Le16(-1);                          // married_to
  r += Le16(1);                           // host_level
  r += std::string(9, '\0');              // additions
  return r;
}

// The bytes of one house type record.
inline std::string HouseBytes(const std::string& name, int for_unmarried, int64_t cost, int64_t gold,
                              int gems, int available, const std::string& additions) {
  std::string h = Field(name, 30);
  h += static_cast<char>(for_unmarried);
  h += Le32(cost) + Le32(gold) + Le16(gems);
  h += static_cast<char>(available);
  h += additions;  // eight flags
  h += '\0';       // spare
  return h;
}

// The built-in "houses.dat".
inline std::string BuiltInHousesBytes() {
  const std::string none(8, '\0');
  std::string bytes = HouseBytes("Small Cottage", 1, 100000, 1000000, 10, 1, none);
  bytes += HouseBytes("Large Cottage", 0, 1000000, 10000000, 25, 1, std::string("\1\0\0\0\1\0\0\1", 8));
  bytes += HouseBytes("Grand Cottage", 0, 10000000, 100000000, 100, 1, std::string("\1\1\0\0\0\1\1\1", 8));
  bytes += HouseBytes("Shack", 1, 20000, 50000, 0, 1, none);
  bytes += HouseBytes("The Quellbrine Pad", 1, 10000, 5000, 2, 1, std::string("\0\1\0\1\1\0\0\0", 8));
  for (int i = 5; i < 26; ++i) bytes += HouseBytes("`4Deleted", 0, 0, 0, 0, 0, none);
  return bytes;
}

}  // namespace welk::testing

#endif  // WELKMORE_TESTS_CONFIG_CONFIG_TEST_SUPPORT_H_
