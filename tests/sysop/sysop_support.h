// What the sysop's tests share: running a built program to its end, and the
// demo village set up the way tools/play-demo.sh sets it up (demo/lord
// copied, LORD's players written, the module installed with the real WelCfg,
// the residents moved in).
#ifndef WELKMORE_TESTS_SYSOP_SYSOP_SUPPORT_H_
#define WELKMORE_TESTS_SYSOP_SYSOP_SUPPORT_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/record_io.h"
#include "common/records.h"
#include "tests/kit/door_harness.h"

namespace welk::testing {

inline const std::string kBin = WELK_BIN_DIR;
inline const std::string kSource = WELK_SOURCE_DIR;

struct Finished {
  int exit_code = -1;
  std::string output;  // stdout
  std::string errors;  // stderr
};

// Runs `args` in `dir` with `input` on stdin (then closed) to its end.
inline Finished RunToEnd(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& input = "", double seconds = 60) {
  Child child = SpawnPiped(dir, args);
  Send(child.input, input);
  close(child.input);
  Finished done;
  done.output = ReadToEnd(child.output, seconds);
  done.errors = ReadToEnd(child.errors, seconds);
  done.exit_code = WaitExit(child.pid, seconds);
  close(child.output);
  close(child.errors);
  return done;
}

// What a terminal shows of `bytes`: the text without ANSI sequences and
// Telnet commands (IAC and the bytes of its command).
inline std::string PlainText(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
    } else if (c == 0xff && i + 1 < bytes.size()) {
      const unsigned char command = static_cast<unsigned char>(bytes[i + 1]);
      i += command >= 251 && command <= 254 ? 2 : 1;
    } else {
      text += bytes[i];
    }
  }
  return text;
}

// The names in a directory.
inline std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The demo village, installed: lord() is LORD's directory, module() the
// module's, with welkmo and WelCfg in it.
class DemoVillageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const std::string list = kSource + "/demo/lord/players.txt";
    fs::create_directory(module());
    for (const auto& entry : fs::directory_iterator(kSource + "/demo/lord")) {
      if (entry.path().filename() != "players.txt") fs::copy(entry.path(), lord());
    }
    ASSERT_EQ(RunToEnd(lord(), {kBin + "/make_demo_lord", list, lord()}).exit_code, 0);
    fs::copy(kBin + "/welkmo", module());
    fs::copy(kBin + "/WelCfg", module());
    // Key 2, Enter for LORD's directory (the parent), two pauses, quit.
    const Finished install = RunToEnd(module(), {module() + "WelCfg"}, "2\n  Q");
    ASSERT_EQ(install.exit_code, 0) << install.output;
    ASSERT_NE(install.output.find("Installed!"), std::string::npos) << install.output;
    const Finished residents = RunToEnd(lord(), {kBin + "/make_demo_lord", "--residents", list, module()});
    ASSERT_EQ(residents.exit_code, 0) << residents.errors;
  }

  std::string lord() const { return dir_.path() + "/"; }
  std::string module() const { return lord() + "welkmo/"; }

  HostPlayer Host(int n) const { return ReadRecord<HostPlayer>(lord() + "player.dat", n); }
  ResidentRecord Resident(int n) const { return ReadRecord<ResidentRecord>(module() + "wplayer.dat", n); }
  HouseType House(int n) const { return ReadRecord<HouseType>(module() + "houses.dat", n); }

  // DOOR32.SYS for a caller of node `node` on standard I/O (comm type 0), in
  // the drop directory the demo's node file names.
  void WriteStdioDropFile(int node) const {
    const std::string dir = lord() + "bbs/node" + std::to_string(node);
    std::filesystem::create_directories(dir);
    WriteTextLines(dir + "/door32.sys", {"0", "-1", "38400", "Test BBS", "1", "Real Name", "Tester", "100",
                                         "60", "1", std::to_string(node)});
  }

  LordDir dir_;
};

}  // namespace welk::testing

#endif  // WELKMORE_TESTS_SYSOP_SYSOP_SUPPORT_H_
