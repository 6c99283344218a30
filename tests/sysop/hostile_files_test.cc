// Both programs on the demo village facing what another account or a broken
// disk leaves in their way: links planted at the names of their new files,
// FIFOs and devices in place of LORD's and the BBS's small files, damaged
// and unreadable data files. Each visit ends in time, touches nothing it
// should not, and names the file on the console and in ERROR.LOG.
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "sysop_support.h"
#include "tests/store/support.h"

namespace welk::testing {
namespace {

namespace fs = std::filesystem;

// Generous: a refused read ends a visit in milliseconds, a hang never.
constexpr double kVisitSeconds = 20;

std::string Bytes(const std::string& path) { return FileBytes(path); }

bool IsRegular(const std::string& path) { return fs::is_regular_file(fs::symlink_status(path)); }

class HostileFilesTest : public DemoVillageTest {
 protected:
  void SetUp() override {
    DemoVillageTest::SetUp();
    WriteStdioDropFile(1);
    victim_ = lord() + "victim";
    PutFile(victim_, "a root-only file");
    fs::permissions(victim_, fs::perms(0600));
  }

  // Runs `args` in `dir` as its own process after links to the victim were
  // planted at `planted` + ".~" + that process's id (the shell execs the
  // program, which keeps the id) and + "-1": every name its replacements try
  // first.
  Finished RunWithLinks(const std::string& dir, const std::vector<std::string>& args,
                        const std::vector<std::string>& planted, const std::string& input) {
    std::string script = "for f in";
    for (const std::string& path : planted) script += " '" + path + "'";
    script += "; do ln -s '" + victim_ + "' \"$f.~$$\" && ln -s '" + victim_ + "' \"$f.~$$-1\"; done; exec";
    for (const std::string& arg : args) script += " '" + arg + "'";
    return RunToEnd(dir, {"/bin/sh", "-c", script}, input, kVisitSeconds);
  }

  void ExpectVictimUntouched() {
    EXPECT_EQ(Bytes(victim_), "a root-only file");
    EXPECT_EQ(fs::status(victim_).permissions(), fs::perms(0600));
  }

  std::string victim_;
};

// Every file a visit and WelCfg replace, with links planted at the names of
// the new files: the links' target stays as it was and every data file is a
// regular file afterwards.
TEST_F(HostileFilesTest, LinksPlantedAtTheNewFilesNamesAreNeverFollowed) {
  struct Case {
    const char* name;
    bool tool;  // WelCfg in the module's directory, else welkmo 1 in LORD's
    std::string keys;
    std::vector<std::string> module_files;
    std::vector<std::string> lord_files;
    const char* shown;  // on the caller's screen or the tool's console
  };
  const Case cases[] = {
      // The day's first start (wtime.dat, wplayer.dat), sleeping at home
      // (OUT.0), the exit (welkmo.dat).
      {"a visit that sleeps at home", false, " YG ", {"wtime.dat", "wplayer.dat", "welkmo.dat"}, {"OUT.0"},
       "good night sleep"},
      // Uninstall, then install (3rdparty.dat and the module's files), quit.
      {"WelCfg uninstalls and installs", true, "3 2\n  Q",
       {"welkmo.dat", "wplayer.dat", "houses.dat", "wversion.dat"}, {"3rdparty.dat"}, "Installed!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> planted;
    // The demo spells some files in upper case: the links go where the
    // programs' replacements of those files make their new files.
    for (const std::string& file : c.module_files) planted.push_back(ResolveFileName(module() + file));
    for (const std::string& file : c.lord_files) planted.push_back(ResolveFileName(lord() + file));
    const Finished run = c.tool ? RunWithLinks(module(), {module() + "WelCfg"}, planted, c.keys)
                                : RunWithLinks(lord(), {module() + "welkmo", "1"}, planted, c.keys);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_NE(PlainText(run.output).find(c.shown), std::string::npos) << run.output << run.errors;
    ExpectVictimUntouched();
    for (const std::string& path : planted) {
      EXPECT_TRUE(IsRegular(path)) << path;
    }
    EXPECT_FALSE(fs::exists(lord() + "ERROR.LOG")) << Bytes(lord() + "ERROR.LOG");
  }
}

// The log is only ever added to, never through a link: a link in its place
// is left alone (the console still has the entry).
TEST_F(HostileFilesTest, ALinkInPlaceOfTheLogIsNotWrittenThrough) {
  fs::create_symlink(victim_, lord() + "ERROR.LOG");
  fs::remove(lord() + "time.dat");  // a run-time error after the start-up
  const Finished run = RunWithLinks(lord(), {module() + "welkmo", "1"}, {lord() + "error.log"}, " ");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.errors.find("File not found (read time.dat)"), std::string::npos) << run.errors;
  ExpectVictimUntouched();
  EXPECT_TRUE(fs::is_symlink(lord() + "ERROR.LOG"));
}

// A FIFO without a writer or a link to /dev/zero in place of each small
// file a start reads: the run ends at once with small memory, naming the
// file on the console (never in the caller's stream before the kit has
// chosen it) and in ERROR.LOG.
TEST_F(HostileFilesTest, AFifoOrADeviceInPlaceOfASmallFileEndsTheVisitAtOnce) {
  struct Case {
    const char* file;  // below LORD's directory
    bool kit_start;    // read while the kit starts, before the caller's stream is known
  };
  const Case cases[] = {
      {"node1.dat", true}, {"bbs/node1/door32.sys", true}, {"info.1", false}, {"time.dat", false}};
  // The largest of this process's children so far (the set-up's programs):
  // the visits below must stay under the limit, which that one left room for.
  constexpr long kMemoryLimitKb = 256L * 1024;
  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  for (const Case& c : cases) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(c.file) + (fifo ? " as a FIFO" : " as /dev/zero"));
      const std::string path = lord() + c.file;
      const std::string kept = Bytes(path);
      fs::remove(path);
      fs::remove(lord() + "ERROR.LOG");
      if (fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      } else {
        fs::create_symlink("/dev/zero", path);
      }
      const Finished run = RunToEnd(lord(), {module() + "welkmo", "1"}, " YR", kVisitSeconds);
      EXPECT_EQ(run.exit_code, 0) << "-1: still running after the time allowed";
      const std::string named = "(read " + std::string(c.file) + ": not a regular file)";
      const std::string named_full = "(read " + path + ": not a regular file)";
      // The console has the line cut to the screen's width at spaces.
      std::string console = run.errors;
      for (size_t at = console.find("\r\n"); at != std::string::npos; at = console.find("\r\n", at)) {
        console.replace(at, 2, " ");
      }
      const bool on_console =
          console.find(named) != std::string::npos || console.find(named_full) != std::string::npos;
      EXPECT_TRUE(on_console) << run.errors;
      const std::string log = Bytes(lord() + "ERROR.LOG");
      EXPECT_TRUE(log.find(named) != std::string::npos || log.find(named_full) != std::string::npos) << log;
      if (c.kit_start) {
        EXPECT_EQ(run.output.find("Run-time error"), std::string::npos) << run.output;
      }
      fs::remove(path);
      PutFile(path, kept);
    }
  }
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  if (before.ru_maxrss < kMemoryLimitKb) {
    EXPECT_LT(after.ru_maxrss, kMemoryLimitKb) << "KB at most in one run";
  }
}

// WelCfg's uninstall reads LORD's module list: a FIFO there is refused by
// name, and the tool ends.
TEST_F(HostileFilesTest, AFifoInPlaceOfTheModuleListEndsWelCfgNamingIt) {
  fs::remove(lord() + "3rdparty.dat");
  ASSERT_EQ(mkfifo((lord() + "3rdparty.dat").c_str(), 0666), 0);
  const Finished run = RunToEnd(module(), {module() + "WelCfg"}, "3 Q", kVisitSeconds);
  EXPECT_NE(run.exit_code, -1) << "still running after the time allowed";
  EXPECT_NE(PlainText(run.output).find("3rdparty.dat: not a regular file)"), std::string::npos) << run.output;
}

// Damaged and unreadable data files: the visit ends with one line to the
// caller, the file and the operation named on the console and in
// ERROR.LOG, and the log's earlier entries kept.
TEST_F(HostileFilesTest, ADamagedOrUnreadableDataFileIsNamedInTheLog) {
  struct Case {
    const char* name;
    std::string file;  // "lord:" or "module:" and the name
    int size;          // cut to this many bytes; -1: a directory in its place, -2: a FIFO
    const char* logged;
  };
  const Case cases[] = {
      {"empty player.dat", "lord:player.dat", 0, "Disk read error, read past eof on Typed File (read "},
      {"short player.dat", "lord:player.dat", 100, "Disk read error, read past eof on Typed File (read "},
      {"empty wplayer.dat", "module:wplayer.dat", 0, "Disk read error, read past eof on Typed File (read "},
      {"short wplayer.dat", "module:wplayer.dat", 50, "Disk read error, read past eof on Typed File (read "},
      {"empty houses.dat", "module:houses.dat", 0, "Disk read error, read past eof on Typed File (read "},
      {"a directory as wplayer.dat", "module:wplayer.dat", -1, "File access denied (read "},
      {"a FIFO as wplayer.dat", "module:wplayer.dat", -2, "File access denied (read "},
      {"a FIFO as player.dat", "lord:player.dat", -2, "File access denied (read "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool in_lord = c.file.rfind("lord:", 0) == 0;
    const std::string name = c.file.substr(c.file.find(':') + 1);
    const std::string path = ResolveFileName((in_lord ? lord() : module()) + name);
    const std::string kept = Bytes(path);
    PutFile(lord() + "ERROR.LOG", "an earlier entry\r\n");
    fs::remove(path);
    if (c.size == -1) {
      fs::create_directory(path);
    } else if (c.size == -2) {
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    } else {
      PutFile(path, kept.substr(0, static_cast<size_t>(c.size)));
    }
    const Finished run = RunToEnd(lord(), {module() + "welkmo", "1"}, " YR", kVisitSeconds);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // Named as they are on the disk: LORD's relative to LORD's directory
    // (the current one), the module's with their directory.
    const std::string entry = std::string(c.logged) + (in_lord ? name : path);
    const std::string log = Bytes(lord() + "ERROR.LOG");
    EXPECT_EQ(log.rfind("an earlier entry\r\n", 0), 0u) << log;
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    EXPECT_NE(run.errors.find(entry), std::string::npos) << run.errors;
    EXPECT_NE(PlainText(run.output).find("An error ends your visit to Welkmore"), std::string::npos)
        << run.output;
    fs::remove_all(path);
    PutFile(path, kept);
  }
}

// A data file missing at the start: the notice is added to the log after
// its earlier entries (error.log is ERROR.LOG), and the caller is told.
TEST_F(HostileFilesTest, AMissingDataFileNoticeKeepsTheLogsHistory) {
  PutFile(lord() + "ERROR.LOG", "an earlier entry\r\n");
  fs::remove(ResolveFileName(module() + "wplayer.dat"));
  const Finished run = RunToEnd(lord(), {module() + "welkmo", "1"}, " YR", kVisitSeconds);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Bytes(lord() + "ERROR.LOG"), "an earlier entry\r\n" + module() + "wplayer.dat Did Not Exist!\r\n");
  EXPECT_NE(run.errors.find(module() + "wplayer.dat does not exist!"), std::string::npos) << run.errors;
  EXPECT_NE(PlainText(run.output).find("An error ends your visit to Welkmore"), std::string::npos)
      << run.output;
}

// New files left by replacements killed before their rename: WelCfg's start
// and the day's first visit remove those an hour old in the module's and
// LORD's directories and leave younger ones (a live replacement elsewhere
// may still rename its file); the uninstall removes all of the module's.
TEST_F(HostileFilesTest, StraysOfKilledReplacementsAreRemoved) {
  const auto hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  auto plant = [&](const std::string& path, bool old) {
    PutFile(path, "half written");
    if (old) fs::last_write_time(path, hours_ago);
  };
  struct Case {
    const char* name;
    bool tool;  // WelCfg, else a visit on the day's first start
    std::string keys;
    bool young_removed;
  };
  const Case cases[] = {
      {"the day's first visit", false, " YR", false},
      {"WelCfg's start", true, "Q", false},
      {"WelCfg's uninstall", true, "3 Q", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(module() + "wtime.dat");  // a new day for the visit
    plant(module() + "wplayer.dat.~4321", true);
    plant(module() + "welkmo.dat.~4321-2", false);
    plant(lord() + "OUT.3.~99", true);
    const Finished run = c.tool ? RunToEnd(module(), {module() + "WelCfg"}, c.keys, kVisitSeconds)
                                : RunToEnd(lord(), {module() + "welkmo", "1"}, c.keys, kVisitSeconds);
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    EXPECT_FALSE(fs::exists(module() + "wplayer.dat.~4321"));
    EXPECT_EQ(fs::exists(module() + "welkmo.dat.~4321-2"), !c.young_removed);
    EXPECT_FALSE(fs::exists(lord() + "OUT.3.~99"));
    fs::remove(module() + "welkmo.dat.~4321-2");
  }
}

// A drop file's line shown in the start's refusal reaches the sysop's
// console without its terminal controls.
TEST_F(HostileFilesTest, ARefusedDropFileLineIsShownWithoutControls) {
  WriteTextLines(lord() + "bbs/node1/door32.sys", {"\x1b[2J\x07junk", "-1", "38400", "Test BBS", "1"});
  const Finished run = RunToEnd(lord(), {module() + "welkmo", "1"}, "", kVisitSeconds);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.errors.find("\"?[2J?junk\""), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.errors.find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace welk::testing
