// What the sysop's tests share: running a built program to its end, and the
// demo village set up by tools/play-demo.sh itself (demo/lord copied, LORD's
// players written, the module installed and crime tracking switched on with
// the real WelCfg, the residents moved in) from this build's programs.
#ifndef WELKMORE_TESTS_SYSOP_SYSOP_SUPPORT_H_
#define WELKMORE_TESTS_SYSOP_SYSOP_SUPPORT_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "store/files.h"
#include "store/record_io.h"
#include "store/records.h"
#include "tests/kit/door_harness.h"

namespace welk::testing {

inline const std::string kBin = WELK_BIN_DIR;
inline const std::string kSource = WELK_SOURCE_DIR;

struct Finished {
  int exit_code = -1;
  std::string output;  // stdout
  std::string errors;  // stderr
};

// Runs `args` in `dir` with `input` on stdin (then closed) to its end;
// `env` adds NAME=VALUE settings to its environment.
inline Finished RunToEnd(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& input = "", double seconds = 60,
                         const std::vector<std::string>& env = {}) {
  Child child = SpawnPiped(dir, args, env);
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

// How often `part` appears in `text`.
inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// A text file's lines joined with "\n" ("" when there is no such file).
inline std::string Text(const std::string& path) {
  const auto lines = ReadTextLines(path);
  std::string text;
  if (lines) {
    for (const std::string& line : *lines) text += line + "\n";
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

// The demo village, installed by `play-demo.sh --setup`: lord() is LORD's
// directory, module() the module's, with welkmo and WelCfg in it.
class DemoVillageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Finished setup = PlayDemo({"--setup"});
    ASSERT_EQ(setup.exit_code, 0) << setup.output << setup.errors;
    ASSERT_TRUE(FileExists(module() + "welkmo.dat")) << setup.output << setup.errors;
  }

  std::string lord() const { return dir_.path() + "/lord/"; }
  std::string module() const { return lord() + "welkmo/"; }

  // What tools/play-demo.sh prints for `args` with `keys` on stdin, run on
  // this village with this build's programs; `output` is plain text.
  Finished PlayDemo(const std::vector<std::string>& args, const std::string& keys = "") const {
    std::vector<std::string> command = {"/bin/bash", kSource + "/tools/play-demo.sh"};
    command.insert(command.end(), args.begin(), args.end());
    Finished done = RunToEnd(dir_.path(), command, keys, 60,
                             {"WELK_DEMO_BIN=" + kBin, "WELK_DEMO_RUN=" + dir_.path()});
    done.output = PlainText(done.output);
    return done;
  }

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
