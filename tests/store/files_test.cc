// Case-insensitive file names, directories and the text-file helpers.
#include "store/files.h"

#include <gtest/gtest.h>

#ifndef _WIN32  // the cases with several processes fork
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <utility>

#include "store/errors.h"
#include "store/mail.h"
#include "tests/store/support.h"

namespace welk {
namespace {

using testing::ChangeDir;
using testing::FileBytes;
using testing::Present;
using testing::PutFile;
using testing::TempDir;

TEST(ResolveFileName, FindsAnExistingFileOfAnyCase) {
  TempDir tmp;
  PutFile(tmp / "WPLAYER.DAT", "x");
  EXPECT_EQ(ResolveFileName(tmp / "wplayer.dat"), tmp / "WPLAYER.DAT");
  EXPECT_EQ(ResolveFileName(tmp / "WPlayer.Dat"), tmp / "WPLAYER.DAT");
  EXPECT_TRUE(FileExists(tmp / "wplayer.dat"));
  {
    ChangeDir in(tmp.dir());
    EXPECT_EQ(ResolveFileName("wplayer.dat"), "WPLAYER.DAT") << "a bare name is looked up here";
    EXPECT_TRUE(FileExists("Wplayer.dat"));
  }
}

// A spelling found once a run is looked at first; the file in another case
// still counts once that spelling is gone, and nothing once every case is.
TEST(ResolveFileName, AFileFoundOnceIsStillLookedAtAfresh) {
  TempDir tmp;
  PutFile(tmp / "WTIME.DAT", "x");
  ASSERT_EQ(FindFileOnce(tmp / "wtime.dat"), tmp / "WTIME.DAT");
  EXPECT_TRUE(FileExists(tmp / "wtime.dat"));
  DeleteIfExists(tmp / "WTIME.DAT");
  PutFile(tmp / "Wtime.Dat", "x");
  EXPECT_TRUE(FileExists(tmp / "wtime.dat"));
  DeleteIfExists(tmp / "Wtime.Dat");
  EXPECT_FALSE(FileExists(tmp / "wtime.dat"));
  ForgetFileName(tmp / "wtime.dat");
}

// A path through the current directory, with a doubled separator too,
// reaches the file there.
TEST(Paths, APathThroughTheCurrentDirectoryReachesItsFile) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "welkmo");
  ChangeDir in(tmp.dir());
  const std::string here = CurrentDirectory();
  for (const std::string& path : {here + "welkmo/a.dat", here + "/welkmo/b.dat", here + "//welkmo//c.dat"}) {
    SCOPED_TRACE(path);
    WriteTextLines(path, {"x"});
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadTextLines(path), std::optional<std::vector<std::string>>({"x"}));
  }
  EXPECT_EQ(FileBytes(tmp / "welkmo/a.dat"), "x\r\n");
  EXPECT_EQ(FileBytes(tmp / "welkmo/b.dat"), "x\r\n");
  EXPECT_EQ(FileBytes(tmp / "welkmo/c.dat"), "x\r\n");
}

TEST(ResolveFileName, PrefersTheExactSpelling) {
  TempDir tmp;
  PutFile(tmp / "mail7.dat", "lower");
  PutFile(tmp / "MAIL7.DAT", "upper");
  EXPECT_EQ(ResolveFileName(tmp / "MAIL7.DAT"), tmp / "MAIL7.DAT");
  EXPECT_EQ(ResolveFileName(tmp / "mail7.dat"), tmp / "mail7.dat");
}

TEST(ResolveFileName, ANewNameKeepsItsSpelling) {
  TempDir tmp;
  PutFile(tmp / "houses.dat", "x");
  EXPECT_EQ(ResolveFileName(tmp / "Houses.Bak"), tmp / "Houses.Bak");
  EXPECT_EQ(ResolveFileName(tmp / "houses.da"), tmp / "houses.da") << "no prefix match";
  EXPECT_EQ(ResolveFileName(tmp / "no-such-dir/houses.dat"), tmp / "no-such-dir/houses.dat");
  EXPECT_FALSE(FileExists(tmp / "Houses.Bak"));
  EXPECT_FALSE(FileExists(""));
}

TEST(DeleteIfExists, ErasesAnyCaseAndIgnoresMissingFiles) {
  TempDir tmp;
  PutFile(tmp / "WPLAYER.DAX", "");
  DeleteIfExists(tmp / "wplayer.daX");
  EXPECT_FALSE(Present(tmp / "WPLAYER.DAX"));
  DeleteIfExists(tmp / "wplayer.daX");  // nothing there: nothing happens
  DeleteIfExists("");
}

TEST(Paths, SeparatorsAndJoins) {
  EXPECT_EQ(WithSeparator(""), "");
  EXPECT_EQ(WithSeparator("/bbs/lord"), "/bbs/lord/");
  EXPECT_EQ(WithSeparator("/bbs/lord/"), "/bbs/lord/");
  EXPECT_EQ(JoinPath("/bbs/lord", "player.dat"), "/bbs/lord/player.dat");
  EXPECT_EQ(JoinPath("/bbs/lord/", "player.dat"), "/bbs/lord/player.dat");
  EXPECT_EQ(JoinPath("", "player.dat"), "player.dat");
}

TEST(Paths, CurrentAndProgramDirectory) {
  TempDir tmp;
  {
    ChangeDir in(tmp.dir());
    std::string current = CurrentDirectory();
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.back(), kPathSeparator);
    EXPECT_TRUE(std::filesystem::equivalent(current, tmp.dir()));
  }
  std::string program = ProgramDirectory();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.back(), kPathSeparator);
  EXPECT_TRUE(Present(program + "store_tests")) << program;
}

TEST(TextFiles, ReadsCrLfAndLfLines) {
  TempDir tmp;
  PutFile(tmp / "INFO.2", "7\r\nsecond\nthird\r\n\r\nlast");
  auto lines = ReadTextLines(tmp / "info.2");
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<std::string>{"7", "second", "third", "", "last"}));
  EXPECT_EQ(ReadFirstLine(tmp / "info.2"), "7");
  EXPECT_EQ(ReadFirstLine(tmp / "info.2", 0), "");

  PutFile(tmp / "long.txt", std::string(300, 'a') + "\r\n");
  EXPECT_EQ(ReadFirstLine(tmp / "long.txt"), std::string(255, 'a'));
  PutFile(tmp / "empty.txt", "");
  EXPECT_EQ(ReadFirstLine(tmp / "empty.txt"), "");
  EXPECT_EQ(ReadTextLines(tmp / "empty.txt"), std::vector<std::string>{});

  EXPECT_FALSE(ReadTextLines(tmp / "missing.txt").has_value());
  EXPECT_FALSE(ReadFirstLine(tmp / "missing.txt").has_value());
}

TEST(TextFiles, WriteReplacesAndAppendAddsWithCrLf) {
  TempDir tmp;
  PutFile(tmp / "ERROR.LOG", "old contents that must go\r\n");
  WriteTextLines(tmp / "error.log", {"one", "", "two"});
  EXPECT_EQ(FileBytes(tmp / "ERROR.LOG"), "one\r\n\r\ntwo\r\n");
  EXPECT_FALSE(Present(tmp / "error.log")) << "the existing spelling is reused";

  AppendTextLines(tmp / "Error.Log", {"three"});
  EXPECT_EQ(FileBytes(tmp / "ERROR.LOG"), "one\r\n\r\ntwo\r\nthree\r\n");
  AppendTextLines(tmp / "new.txt", {"a"});
  EXPECT_EQ(FileBytes(tmp / "new.txt"), "a\r\n");
}

TEST(TextFiles, AFileThatCannotBeWrittenIsAnInternalError) {
  TempDir tmp;
  std::filesystem::create_directory(tmp / "adir");
  const std::pair<std::string, int> cases[] = {{tmp / "no-such-dir/x.txt", kErrFileNotFound},
                                                {tmp / "adir", kErrDiskWrite}};
  for (const auto& [path, error] : cases) {
    try {
      WriteTextLines(path, {"x"});
      ADD_FAILURE() << path;
    } catch (const InternalError& e) {
      EXPECT_EQ(e.error_number, error) << path;
    }
    EXPECT_THROW(AppendTextLines(path, {"x"}), InternalError) << path;
  }
}

#ifndef _WIN32  // several processes, POSIX permissions, names that tell case apart
// A writer killed at moments spread over its replacements: the file is
// always one of the two versions whole, never empty or cut.
TEST(ReplaceFile, AKillAtAnyMomentLeavesTheOldFileOrTheNewOneWhole) {
  TempDir tmp;
  const std::string path = tmp / "welkmo.dat";
  const std::string a(777, 'a');
  const std::string b(20000, 'b');
  PutFile(path, a);
  for (int k = 0; k < 30; ++k) {
    const pid_t child = fork();
    if (child == 0) {
      for (int i = 0;; ++i) ReplaceFile(path, i % 2 == 0 ? b : a);
    }
    usleep(static_cast<useconds_t>(200 + 97 * k));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string now = FileBytes(path);
    ASSERT_TRUE(now == a || now == b) << "kill " << k << ": " << now.size() << " bytes";
  }
}


// (POSIX permissions, and a file system that tells case apart.)
TEST(ReplaceFile, KeepsTheSpellingAndPermissionsOfTheOldFile) {
  TempDir tmp;
  PutFile(tmp / "WTIME.DAT", "old");
  std::filesystem::permissions(tmp / "WTIME.DAT", std::filesystem::perms(0640));
  ReplaceFile(tmp / "wtime.dat", "new");
  EXPECT_EQ(FileBytes(tmp / "WTIME.DAT"), "new");
  EXPECT_FALSE(Present(tmp / "wtime.dat"));
  EXPECT_EQ(std::filesystem::status(tmp / "WTIME.DAT").permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.dir()), {}), 1) << "no new file left";
}

// Another account plants links at every name a replacement may try first:
// the link's target keeps its bytes and mode, the links stay links, and the
// data file is a regular file with the new bytes.
TEST(ReplaceFile, APlantedLinkAtTheNewFilesNameIsNeverFollowed) {
  TempDir tmp;
  const std::string victim = tmp / "victim";
  PutFile(victim, "root only");
  std::filesystem::permissions(victim, std::filesystem::perms(0600));
  for (const bool data_file_exists : {true, false}) {
    SCOPED_TRACE(data_file_exists ? "replacing" : "creating");
    const std::string path = tmp / (data_file_exists ? "wtime.dat" : "wplayer.dat");
    if (data_file_exists) PutFile(path, "old");
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::filesystem::create_symlink(victim, ReplacementName(path, attempt));
    }
    // A link naming nothing yet: following it would create its target.
    std::filesystem::create_symlink(tmp / "made", ReplacementName(path, 3));
    ReplaceFile(path, "new bytes");
    EXPECT_FALSE(std::filesystem::exists(tmp / "made"));
    EXPECT_EQ(FileBytes(victim), "root only");
    EXPECT_EQ(std::filesystem::status(victim).permissions(), std::filesystem::perms(0600));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(FileBytes(path), "new bytes");
    for (int attempt = 0; attempt < 4; ++attempt) {
      EXPECT_TRUE(std::filesystem::is_symlink(ReplacementName(path, attempt)));
    }
  }
}

// Nodes of several accounts share one group: a node of another account
// replacing the file keeps its group and mode (the owner only root may keep).
TEST(ReplaceFile, AnotherAccountOfTheGroupKeepsTheFilesGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play two accounts";
  TempDir tmp;
  const std::string path = tmp / "wplayer.dat";
  PutFile(path, "old");
  constexpr uid_t kOwner = 4242, kNode = 4243;
  constexpr gid_t kShared = 4250, kNodeOwn = 4251;
  ASSERT_EQ(chown(path.c_str(), kOwner, kShared), 0);
  std::filesystem::permissions(path, std::filesystem::perms(0660));
  std::filesystem::permissions(tmp.dir(), std::filesystem::perms(0777));  // no setgid directory
  const pid_t child = fork();
  if (child == 0) {
    const gid_t groups[] = {kShared};
    if (setgroups(1, groups) != 0 || setgid(kNodeOwn) != 0 || setuid(kNode) != 0) _exit(2);
    try {
      ReplaceFile(path, "new");
    } catch (const InternalError&) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kShared);
  EXPECT_EQ(st.st_uid, kNode);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  // Root (WelCfg run by the sysop) keeps the owner too.
  ReplaceFile(path, "newer");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNode);
  EXPECT_EQ(st.st_gid, kShared);
}

TEST(PendingReplacement, TheOldFileStaysUntilCommitAndNothingIsLeftWithout) {
  TempDir tmp;
  const std::string path = tmp / "wplayer.dat";
  PutFile(path, "old");
  {
    PendingReplacement pending(path, "never");
    EXPECT_EQ(FileBytes(path), "old");
  }
  EXPECT_EQ(FileBytes(path), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.dir()), {}), 1) << "no new file left";
  PendingReplacement pending(path, "new");
  PendingReplacement moved(std::move(pending));
  EXPECT_EQ(FileBytes(path), "old");
  moved.Commit();
  EXPECT_EQ(FileBytes(path), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.dir()), {}), 1);
  testing::BlockReplacements(path);
  EXPECT_THROW(PendingReplacement(path, "blocked"), InternalError);
  EXPECT_EQ(FileBytes(path), "new");
}

// Strays of killed replacements go once they are an hour old (or at once
// when asked); everything else in the directory stays.
TEST(RemoveStrayReplacements, RemovesOnlyOldNewFilesOfReplacements) {
  TempDir tmp;
  const std::string victim = tmp / "victim";
  PutFile(victim, "kept");
  struct Entry {
    const char* name;
    bool old;
    bool removed_after_an_hour;
    bool removed_at_once;
  };
  const Entry entries[] = {
      {"wplayer.dat.~123", true, true, true},
      {"wtime.dat.~77-3", true, true, true},
      {"OUT.4.~9", false, false, true},          // fresh: a live replacement's
      {"wplayer.dat", true, false, false},
      {"notes.~abc", true, false, false},
      {"x.~12-", true, false, false},
      {".~12", true, false, false},
      {"a.~1-2-3", true, false, false},
  };
  for (const bool at_once : {false, true}) {
    SCOPED_TRACE(at_once ? "at once" : "an hour old");
    for (const Entry& e : entries) {
      PutFile(tmp / e.name, "x");
      if (e.old) {
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
        std::filesystem::last_write_time(tmp / e.name, past);
      }
    }
    const std::string link = tmp / "welkmo.dat.~5";  // a planted link is removed, not followed
    std::filesystem::create_symlink(victim, link);
    const int removed = RemoveStrayReplacements(tmp.dir(), at_once ? 0 : kStrayReplacementAge);
    int expected = at_once ? 1 : 0;
    for (const Entry& e : entries) {
      const bool gone = at_once ? e.removed_at_once : e.removed_after_an_hour;
      EXPECT_EQ(Present(tmp / e.name), !gone) << e.name;
      expected += gone ? 1 : 0;
    }
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(FileBytes(victim), "kept");
    std::filesystem::remove(link);
  }
}

// A permission error names the file and what was done to it: another
// account (a forked child as nobody) reading, appending to and replacing
// the files of a directory it may not write.
TEST(FileErrors, APermissionErrorNamesTheFileAndTheOperation) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another account";
  TempDir tmp;
  std::filesystem::permissions(tmp.dir(), std::filesystem::perms(0755));
  const std::string secret = tmp / "info.1";
  PutFile(secret, "0\r\n");
  std::filesystem::permissions(secret, std::filesystem::perms(0600));
  PutFile(tmp / "ERROR.LOG", "");
  PutFile(tmp / "wtime.dat", "");
  struct Case {
    std::function<void()> action;
    std::string named;
  };
  const std::vector<Case> cases = {
      {[&] { ReadTextLines(secret); }, "read " + secret},
      {[&] { AppendTextLines(tmp / "error.log", {"x"}); }, "write " + (tmp / "ERROR.LOG")},
      {[&] { ReplaceFile(tmp / "wtime.dat", "x"); }, "replace " + (tmp / "wtime.dat") + ": cannot create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_ends[0]);
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      std::string what = "no error";
      try {
        c.action();
      } catch (const InternalError& error) {
        what = error.what();
      }
      (void)!write(pipe_ends[1], what.data(), what.size());
      _exit(0);
    }
    close(pipe_ends[1]);
    std::string what;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) what.append(buffer, static_cast<size_t>(got));
    close(pipe_ends[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(what.rfind(c.named, 0), 0u) << what;
  }
}

// Other programs' small files are read only when they are regular files of
// a bounded size: a FIFO without a writer or a device never holds the read,
// and a device that reads as empty or without end is no file either.
TEST(ReadSmallFile, RefusesAnythingButABoundedRegularFileAtOnce) {
  TempDir tmp;
  PutFile(tmp / "INFO.1", "0\r\nBob\r\n");
  PutFile(tmp / "limit", std::string(kSmallFileLimit, 'x'));
  PutFile(tmp / "empty", "");
  PutFile(tmp / "large", std::string(kSmallFileLimit + 1, 'x'));
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0666), 0);
  std::filesystem::create_symlink("/dev/zero", tmp / "zero");
  std::filesystem::create_symlink("/dev/null", tmp / "null");
  std::filesystem::create_symlink(tmp / "fifo", tmp / "fifo-link");
  std::filesystem::create_directory(tmp / "dir");
  std::filesystem::create_symlink(tmp / "dir", tmp / "dir-link");
  EXPECT_EQ(ReadSmallFile(tmp / "info.1"), "0\r\nBob\r\n");
  EXPECT_EQ(ReadSmallFile(tmp / "limit")->size(), kSmallFileLimit);
  EXPECT_EQ(ReadSmallFile(tmp / "empty"), "");
  EXPECT_EQ(ReadSmallFile(tmp / "missing"), std::nullopt);
  EXPECT_EQ(ReadTextLines(tmp / "missing"), std::nullopt);
  struct Case {
    const char* name;
    const char* why;
  };
  const Case cases[] = {
      {"large", ": larger than 65536 bytes"}, {"fifo", ": not a regular file"},
      {"zero", ": not a regular file"},       {"null", ": not a regular file"},
      {"fifo-link", ": not a regular file"},  {"dir", ": not a regular file"},
      {"dir-link", ": not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadTextLines(tmp / c.name);
      ADD_FAILURE() << "read";
    } catch (const InternalError& error) {
      EXPECT_EQ(error.error_number, kErrAccessDenied);
      EXPECT_EQ(std::string(error.what()).rfind("read " + (tmp / c.name) + c.why, 0), 0u) << error.what();
    }
  }
}

// (A file system that tells case apart.) Within one batch the snapshot
// offers other spellings, but the disk has
// the last word: the exact spelling is tested first and an offered name
// again, so a file made or deleted meanwhile is never missed or invented.
TEST(ScopedDirectoryNames, TheDiskDecidesWithinABatchAndNothingOutlivesIt) {
  TempDir tmp;
  ChangeDir in(tmp.dir());
  PutFile("mail7.dat", "LORD's");
  PutFile("mail8.dat", "read and deleted");
  {
    ScopedDirectoryNames names("");
    EXPECT_EQ(ResolveFileName("MAIL7.DAT"), "mail7.dat") << "another spelling from the snapshot";
    std::filesystem::remove("mail8.dat");
    EXPECT_EQ(ResolveFileName("MAIL8.DAT"), "MAIL8.DAT") << "gone since the snapshot";
    PutFile("MAIL9.DAT", "another node's");
    EXPECT_EQ(ResolveFileName("MAIL9.DAT"), "MAIL9.DAT") << "made since, in this spelling";
    EXPECT_EQ(ResolveFileName(tmp / "MAIL7.DAT"), tmp / "mail7.dat") << "another directory reads its own";
  }
  PutFile("mail10.dat", "made after the batch");
  EXPECT_EQ(ResolveFileName("MAIL10.DAT"), "mail10.dat");
}

// Two nodes. Before round b LORD makes player b's mail file in lower case;
// then one node sends a batch of mails to players 0..b while the other
// sends them single mails. A snapshot that outlived a batch would miss the
// new lower-case file and start a second file for the player.
TEST(ScopedDirectoryNames, TwoProcessesNeverSplitAPlayersMail) {
  TempDir tmp;
  ChangeDir in(tmp.dir());
  constexpr int kPlayers = 12;
  int made[2];
  int batch_done[2];
  ASSERT_EQ(pipe(made), 0);
  ASSERT_EQ(pipe(batch_done), 0);
  const std::vector<std::string> message = {"`0Welkmore Thugs", "one whole message"};
  const pid_t other = fork();
  if (other == 0) {
    testing::SleepingEnv env;
    for (int b = 0; b < kPlayers; ++b) {
      PutFile("mail" + std::to_string(b) + ".dat", "");
      (void)!write(made[1], "m", 1);
      for (int n = 0; n <= b; ++n) SendMail(env, static_cast<int16_t>(n), message);
      char go;
      (void)!read(batch_done[0], &go, 1);
    }
    _exit(0);
  }
  testing::SleepingEnv env;
  for (int b = 0; b < kPlayers; ++b) {
    char go;
    ASSERT_EQ(read(made[0], &go, 1), 1);
    {
      ScopedDirectoryNames names("");
      for (int n = 0; n <= b; ++n) SendMail(env, static_cast<int16_t>(n), message);
    }
    ASSERT_EQ(write(batch_done[1], "d", 1), 1);
  }
  int status = 0;
  waitpid(other, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string whole;
  for (const std::string& line : message) whole += line + "\r\n";
  for (int n = 0; n < kPlayers; ++n) {
    std::string expected;
    for (int i = 0; i < 2 * (kPlayers - n); ++i) expected += whole;
    EXPECT_EQ(FileBytes("mail" + std::to_string(n) + ".dat"), expected) << n;
    EXPECT_FALSE(Present("MAIL" + std::to_string(n) + ".DAT")) << n;
  }
  for (const auto& entry : std::filesystem::directory_iterator(tmp.dir())) {
    const std::string name = entry.path().filename().string();
    EXPECT_NE(name.back(), 'X') << "a lock left: " << name;
  }
}

#endif

TEST(InternalErrors, LocationComesFromTheBaseNameAndLine) {
  auto raise_at = [](const char* file, int line) {
    try {
      RaiseInternalError(kErrRangeCheck, file, line, "what");
    } catch (const InternalError& e) {
      EXPECT_EQ(e.error_number, kErrRangeCheck);
      EXPECT_STREQ(e.what(), "what");
      return e;
    }
    throw std::logic_error("not raised");
  };
  InternalError a = raise_at("/src/game/bank.cc", 0x12345);
  InternalError b = raise_at("other/tree/game/bank.cc", 7);
  InternalError c = raise_at("/src/game/church.cc", 7);
  EXPECT_EQ(a.offset, 0x2345) << "the low 16 bits of the line";
  EXPECT_EQ(a.segment, b.segment) << "the directory does not matter";
  EXPECT_NE(b.segment, c.segment);
}

}  // namespace
}  // namespace welk
