// Case-insensitive file names, directories and the text-file helpers.
#include "common/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/errors.h"
#include "tests/common/support.h"

namespace welk {
namespace {

using testing::ChangeDir;
using testing::FileBytes;
using testing::Present;
using testing::PutFile;
using testing::TempDir;

// Tries the file helpers on real files in a temporary directory made afresh for each test. The
// pattern is to put a file under one spelling, call a helper with another, and then look for the
// exact name on disk, so the tests need a file system that tells upper from lower case. The
// reading, writing and deleting helpers are expected to find files the way ResolveFileName does.
// The last two tests cover how a failure becomes an InternalError and how its location is made.
TEST(ResolveFileName, FindsAnExistingFileOfAnyCase) {
  TempDir tmp;
  PutFile(tmp / "WPLAYER.DAT", "x");
  EXPECT_EQ(ResolveFileName(tmp / "wplayer.dat"), tmp / "WPLAYER.DAT");
  EXPECT_EQ(ResolveFileName(tmp / "WPlayer.Dat"), tmp / "WPLAYER.DAT");
  EXPECT_TRUE(FileExists(tmp / "wplayer.dat"));
  {
    ChangeDir in(tmp.dir());
    // A bare name must come back bare, with no directory put in front of it.
    EXPECT_EQ(ResolveFileName("wplayer.dat"), "WPLAYER.DAT") << "a bare name is looked up here";
    EXPECT_TRUE(FileExists("Wplayer.dat"));
  }
}

TEST(ResolveFileName, PrefersTheExactSpelling) {
  TempDir tmp;
  PutFile(tmp / "mail7.dat", "lower");
  // Both spellings have to exist at once; where case is ignored, this would overwrite the first
  // file and the test would mean nothing.
  PutFile(tmp / "MAIL7.DAT", "upper");
  EXPECT_EQ(ResolveFileName(tmp / "MAIL7.DAT"), tmp / "MAIL7.DAT");
  EXPECT_EQ(ResolveFileName(tmp / "mail7.dat"), tmp / "mail7.dat");
}

TEST(ResolveFileName, ANewNameKeepsItsSpelling) {
  TempDir tmp;
  PutFile(tmp / "houses.dat", "x");
  // With no match the name is returned as given, so a file about to be created gets the spelling
  // its caller chose.
  EXPECT_EQ(ResolveFileName(tmp / "Houses.Bak"), tmp / "Houses.Bak");
  EXPECT_EQ(ResolveFileName(tmp / "houses.da"), tmp / "houses.da") << "no prefix match";
  // A directory that cannot be listed is no error here: the name passes through unchanged.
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
  // An empty name is accepted and ignored, without an exception.
  DeleteIfExists("");
}

TEST(Paths, SeparatorsAndJoins) {
  // Adding a separator to an empty directory would turn "here" into the root directory.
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
    // Compares the directories themselves and not their text, since a path to a temporary
    // directory may run through a symbolic link.
    EXPECT_TRUE(std::filesystem::equivalent(current, tmp.dir()));
  }
  std::string program = ProgramDirectory();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.back(), kPathSeparator);
  // Depends on the test program being built under the name common_tests.
  EXPECT_TRUE(Present(program + "common_tests")) << program;
}

TEST(TextFiles, ReadsCrLfAndLfLines) {
  TempDir tmp;
  // The blank line is kept as "", and "last" counts although no line end follows it.
  PutFile(tmp / "INFO.2", "7\r\nsecond\nthird\r\n\r\nlast");
  auto lines = ReadTextLines(tmp / "info.2");
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<std::string>{"7", "second", "third", "", "last"}));
  EXPECT_EQ(ReadFirstLine(tmp / "info.2"), "7");
  // The second argument is the greatest length; left out, it is 255, as the 300-character line
  // below shows.
  EXPECT_EQ(ReadFirstLine(tmp / "info.2", 0), "");

  PutFile(tmp / "long.txt", std::string(300, 'a') + "\r\n");
  EXPECT_EQ(ReadFirstLine(tmp / "long.txt"), std::string(255, 'a'));
  PutFile(tmp / "empty.txt", "");
  EXPECT_EQ(ReadFirstLine(tmp / "empty.txt"), "");
  // An empty file gives a value with no lines in it; a missing file gives no value at all.
  EXPECT_EQ(ReadTextLines(tmp / "empty.txt"), std::vector<std::string>{});

  EXPECT_FALSE(ReadTextLines(tmp / "missing.txt").has_value());
  EXPECT_FALSE(ReadFirstLine(tmp / "missing.txt").has_value());
}

TEST(TextFiles, WriteReplacesAndAppendAddsWithCrLf) {
  TempDir tmp;
  // Longer than what replaces it (27 bytes against 12), so a write that did not cut the file first
  // would leave a tail.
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
  // The error number tells the causes apart: a missing directory against a name that is itself a
  // directory.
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

TEST(InternalErrors, LocationComesFromTheBaseNameAndLine) {
  auto raise_at = [](const char* file, int line) {
    try {
      RaiseInternalError(kErrRangeCheck, file, line, "what");
    } catch (const InternalError& e) {
      EXPECT_EQ(e.error_number, kErrRangeCheck);
      EXPECT_STREQ(e.what(), "what");
      return e;
    }
    // Reached only if RaiseInternalError returns, which would leave the lambda without an error to
    // hand back.
    throw std::logic_error("not raised");
  };
  InternalError a = raise_at("/src/game/bank.cc", 0x12345);
  InternalError b = raise_at("other/tree/game/bank.cc", 7);
  // Same line as b but another base name, so a differing segment can come only from the name.
  InternalError c = raise_at("/src/game/church.cc", 7);
  EXPECT_EQ(a.offset, 0x2345) << "the low 16 bits of the line";
  EXPECT_EQ(a.segment, b.segment) << "the directory does not matter";
  EXPECT_NE(b.segment, c.segment);
}

}  // namespace
}  // namespace welk
