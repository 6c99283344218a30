// The real welkmo refuses a drop file whose line 1 names no player: the
// caller's stream and ERROR.LOG say which file and line, nothing is loaded
// and nothing written back (player 0's account is never played).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "store/files.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

class DropFileRefusalTest : public TownTest {
 protected:
  std::map<std::string, std::string> DataFiles() const {
    std::map<std::string, std::string> files;
    for (const std::string& path : {Lord("player.dat"), Module("wplayer.dat"), Module("welkmo.dat"),
                                    Module("houses.dat"), Module("wtime.dat")}) {
      files[path] = ReadText(path);
    }
    return files;
  }
};

TEST_F(DropFileRefusalTest, ALineOneThatNamesNoPlayerEndsTheStartWithNothingWrittenBack) {
  testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  for (const std::string line : {"", "  ", "abc", "-1", "+1", "1e3", "0x1", "$1", "150", "99999999999999999999",
                                 "1.5"}) {
    SCOPED_TRACE("\"" + line + "\"");
    WriteTextLines(Lord("info.1"), {line, "3", "RIP NO", "NO", "60", "Bob"});
    DeleteIfExists(Lord("ERROR.LOG"));
    const auto before = DataFiles();
    testing::RealVisit visit(Module("welkmo"), 1);
    const std::string refusal = "line 1 of LORD's drop file info.1 is \"" + line + "\", which names no player";
    visit.CloseInput();  // the refusal is not held for a reader; a visit would end at its first key
    visit.ReadUntil("never shown");  // to the end of the stream
    // The screen has it cut at words into lines of 79 columns.
    std::string shown = visit.screen();
    for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) shown.replace(at, 2, " ");
    EXPECT_NE(shown.find(refusal), std::string::npos) << visit.screen();
    EXPECT_EQ(visit.WaitAtMost(20), 0);
    EXPECT_EQ(visit.screen().find("bug reports!"), std::string::npos) << "the visit went on";
    EXPECT_EQ(DataFiles(), before);
    EXPECT_NE(ReadText(Lord("ERROR.LOG")).find(refusal), std::string::npos) << ReadText(Lord("ERROR.LOG"));
  }
}

}  // namespace
}  // namespace welk
