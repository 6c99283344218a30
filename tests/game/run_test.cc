// The run from LORD's start to the return: refusals, start-up, the host-day
// check and that every end leaves the caller's records on disk.
#include "game/run.h"

#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "store/files.h"
#include "store/record_io.h"
#include "game/game.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

// Drives a complete visit against a scripted terminal and checks what it leaves behind. Apart from
// the marriage check, which is called directly on a loaded game, each test arranges the files in
// the fixture's directories, hands MemEnv the keys the caller will press, calls Run, and then
// compares the exit code, the caller's and the local screen, and the files on disk. The first key
// answers the pause of the version screen; later ones reach the pauses that follow, and running
// out of keys counts as the end of input. Refusals are proved harmless by comparing file snapshots
// taken before and after, with ERROR.LOG left out.
class RunTest : public TownTest {
 protected:
  // Every file below the fixture's root with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      // Keyed by full path, so a file that is created, deleted or renamed changes the map just as
      // a changed byte does.
      if (entry.is_regular_file()) files[entry.path().string()] = ReadText(entry.path().string());
    }
    return files;
  }
  // Takes the map by value, so the caller's snapshot stays whole. The key must match the path
  // exactly as the directory walk spells it; if there is no log, erase does nothing.
  std::map<std::string, std::string> WithoutLog(std::map<std::string, std::string> files) const {
    files.erase(Lord("ERROR.LOG"));
    return files;
  }
};

// A refusal at start-up is shown and kept in ERROR.LOG for the sysop; no
// other file is touched.
TEST_F(RunTest, RefusesAMissingOrUnsafeNodeArgumentAndTouchesNothingElse) {
  // The first case passes no argument at all, the second an empty one. "1a" and " 1" contain a
  // usable digit but are still refused, so the whole argument has to fit; "300" and "1234" show
  // that digits alone are not enough.
  const std::vector<std::vector<std::string>> cases = {
      {}, {""}, {"1a"}, {"../x"}, {"300"}, {"-1"}, {"1234"}, {" 1"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "(none)" : "\"" + args[0] + "\"");
    // Removed before the snapshot, so the entry found below comes from this case and `before`
    // holds no log to filter out.
    DeleteIfExists(Lord("ERROR.LOG"));
    const auto before = Snapshot();
    MemEnv env("xyz");
    EXPECT_EQ(Run(env, args), 0);
    EXPECT_EQ(env.PlainLocalOutput(), "LORD Welkmore: You must run this program through LORD.\r\n");
    // A visit that gets past the refusals leaves "node1.dat" here; empty means the refusal came
    // before the terminal was started.
    EXPECT_EQ(env.control_file, "");
    EXPECT_EQ(env.output, "");
    EXPECT_EQ(WithoutLog(Snapshot()), before);
    EXPECT_NE(ReadText(Lord("ERROR.LOG")).find("\r\nLORD Welkmore: You must run this program through LORD.\r\n---"),
              std::string::npos);
  }
}

// A line that names no player would otherwise play player 0's account, or
// reach past the files.
TEST_F(RunTest, RefusesADropFileLineOneThatNamesNoPlayerBeforeLoadingAnything) {
  // 150 is one past the last player and 32768 one past a 16-bit integer; the twenty nines overflow
  // 64 bits too. "+1", "-0", "1.0", "0x1" and "$1" could be read as valid numbers by a lenient
  // parser, so they pin down that a sign, a point or a hex prefix is refused.
  for (const std::string line : {"150", "-3", "32768", "", "   ", "abc", "+1", "-0", "1e3", "0x1", "$1", "1 2",
                                 "99999999999999999999", "1.0"}) {
    SCOPED_TRACE("\"" + line + "\"");
    WriteTextLines(Lord("info.1"), {line, "3", "RIP NO", "NO", "60", "Bob"});
    DeleteIfExists(Lord("ERROR.LOG"));
    const auto before = Snapshot();
    MemEnv env("xyz");
    EXPECT_EQ(Run(env), 0);
    const std::string refusal = "line 1 of LORD's drop file info.1 is \"" + line + "\", which names no player; only 0-149 are valid.";
    // The screen has it cut at words into lines of 79 columns.
    std::string shown = env.PlainLocalOutput();
    // Undoes the wrapping: each break stands where a space was, so "drop\r\nfile" becomes "drop
    // file" and the refusal can be found in one piece. Each replacement removes a break, so the
    // search from the same position comes to an end.
    for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) shown.replace(at, 2, " ");
    EXPECT_NE(shown.find(refusal), std::string::npos) << env.local_output;
    EXPECT_EQ(env.output, "");
    EXPECT_EQ(WithoutLog(Snapshot()), before);
    EXPECT_NE(ReadText(Lord("ERROR.LOG")).find(refusal), std::string::npos);
  }
  // The accepted forms, asked of the parser directly: blanks on either side and leading zeros do
  // no harm, and 0 and 149 are the two ends of the range.
  for (const auto& [line, player] : {std::pair<std::string, int16_t>{"  2", 2}, {"0", 0}, {"149 ", 149}, {"007", 7}}) {
    EXPECT_EQ(DropFilePlayer(line), player) << line;
  }
}

TEST_F(RunTest, AMissingDropFileEndsWithOneLocalLineAndWritesNothingButTheLog) {
  DeleteIfExists(Lord("info.1"));
  DeleteIfExists(Lord("ERROR.LOG"));
  const auto before = Snapshot();
  MemEnv env("xyz");
  EXPECT_EQ(Run(env), 0);
  EXPECT_EQ(env.PlainLocalOutput(), "Run-time error 2: File not found (read info.1)\r\n");
  EXPECT_EQ(WithoutLog(Snapshot()), before);
  EXPECT_NE(ReadText(Lord("ERROR.LOG")).find("Run-time error 2: File not found (read info.1)"), std::string::npos);
}

TEST_F(RunTest, StartsTheKitWithTheNodeFileAndTheCallersName) {
  MemEnv env("x");
  EXPECT_EQ(Run(env), 0);
  EXPECT_EQ(env.control_file, "node1.dat");
  EXPECT_EQ(env.settings.node, 1);
  EXPECT_EQ(env.settings.status_foreground, 14);
  EXPECT_EQ(env.settings.status_background, 1);
  EXPECT_EQ(env.settings.time_limit_notice, "**** TIMEOUT ****");
  EXPECT_EQ(env.settings.program_name, "LORD Welkmore v2.00");
  EXPECT_EQ(env.settings.caller_name, "Bob");
  EXPECT_TRUE(env.settings.local_ansi);
}

TEST_F(RunTest, AShortDropFileGivesAnEmptyNameAndAnEmptyOneIsRefused) {
  // Only the player number and one more line, so the name further down is absent; that must not
  // stop the visit.
  WriteTextLines(Lord("info.1"), {"  2", "3"});
  MemEnv env("x");
  EXPECT_EQ(Run(env), 0);
  EXPECT_EQ(env.settings.caller_name, "");
  EXPECT_EQ(Resident(2).name, "Carol");  // the house check refreshed player 2

  WriteTextLines(Lord("info.1"), {});
  // Taken afresh, because the first run has stored player 2's refreshed record and an older
  // snapshot would differ.
  const auto before = Snapshot();
  MemEnv empty("x");
  EXPECT_EQ(Run(empty), 0);
  EXPECT_NE(empty.local_output.find("which names no player"), std::string::npos) << empty.local_output;
  EXPECT_EQ(WithoutLog(Snapshot()), before);
}

TEST_F(RunTest, ShowsTheVersionScreenAndTheTableProgress) {
  MemEnv env("x");
  EXPECT_EQ(Run(env), 0);
  const std::string rule = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n";
  // The town's first screen follows.
  const std::string start_up =
      "Building Player Index...\r\nBuilding WPlayer Index...\r\nBuilding Houses Index...\r\n"
      "Throwing you into Welkmore...\r\n"
      "\r\n\r\nLORD Welkmore   Version 2.00!\r\n" + rule + "\r\n"
      "Thanks also to all those who put in bug reports!\r\n" + rule +
      "<MORE>\b\b\b\b\b\b\r\n";
  // Compares only the beginning, since the town's output follows. If the output is shorter, substr
  // returns what there is and the comparison fails with both texts shown.
  EXPECT_EQ(env.PlainOutput().substr(0, start_up.size()), start_up);
  // The plain text drops the colour codes, so the colours and the screen clearing are checked in
  // the raw output.
  EXPECT_NE(env.output.find("{CLS}\r\n\r\n{10}LORD Welkmore   {11}Version 2.00!"), std::string::npos);
  EXPECT_NE(env.output.find("{12}Thanks also"), std::string::npos);
}

TEST_F(RunTest, AMissingDataFileAtStartUpGivesItsNoticeAndStoresWhatWasLoaded) {
  DeleteIfExists(Module("wplayer.dat"));
  ConfigRecord config = Config();
  // A stale directory: finding lord_dir in the file afterwards proves that the configuration was
  // updated and written back although start-up stopped early.
  config.host_dir = "C:\\OLD\\";
  WriteConfig(config);
  MemEnv env("x");
  EXPECT_EQ(Run(env), 0);
  EXPECT_NE(env.local_output.find(Module("wplayer.dat") + " does not exist!"), std::string::npos);
  EXPECT_EQ(ReadText(Lord("error.log")), Module("wplayer.dat") + " Did Not Exist!\r\n");
  EXPECT_EQ(Config().host_dir, lord_dir);
  // Stopped before the tables; the caller has one line.
  EXPECT_EQ(env.PlainOutput(),
            "\r\nAn error ends your visit to Welkmore; your SysOp will find it in ERROR.LOG.\r\n");
}

// "error.log" is ERROR.LOG on a case-insensitive lookup: the notice adds its
// line after the earlier errors' entries.
TEST_F(RunTest, AMissingDataFileNoticeKeepsTheEarlierLog) {
  WriteTextLines(Lord("ERROR.LOG"), {"Date : 12-01-2026 10:00:00", "Run-time error occurred"});
  DeleteIfExists(Module("wplayer.dat"));
  MemEnv env("x");
  EXPECT_EQ(Run(env), 0);
  EXPECT_EQ(ReadText(Lord("ERROR.LOG")), "Date : 12-01-2026 10:00:00\r\nRun-time error occurred\r\n" +
                                             Module("wplayer.dat") + " Did Not Exist!\r\n");
}

// An older version killed during the exit's store left welkmo.dat empty;
// a copy may be cut short. The visit names the damage and the repair on the
// console and in ERROR.LOG, and leaves every file as it was.
TEST_F(RunTest, ADamagedConfigurationFileIsNamedWithItsRepair) {
  // An empty file and one cut short; both are below the 777 bytes of a whole one, and the message
  // must give the size actually found.
  for (const size_t size : {size_t{0}, size_t{500}}) {
    SCOPED_TRACE(size);
    DeleteIfExists(Lord("ERROR.LOG"));
    const std::string damaged(size, 'c');
    testing::PutFile(Module("welkmo.dat"), damaged);
    const auto before = Snapshot();
    MemEnv env("xyz");
    EXPECT_EQ(Run(env), 0);
    const std::string expected = "Welkmore: " + Module("welkmo.dat") + " is damaged: it holds " +
                                 std::to_string(size) + " of its 777 bytes.\r\n" +
                                 "Delete it and run WelCfg, which writes a new one; then set the "
                                 "options again (key 5).\r\n";
    // The screen has the lines cut at spaces to 79 columns, the log whole.
    const std::string shown = env.PlainLocalOutput();
    // Applied to both sides, because the expected text has line breaks of its own besides those
    // the screen adds. What remains to compare is the words and their spaces.
    const auto spaced = [](std::string text) {
      for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.replace(at, 2, " ");
      }
      return text;
    };
    EXPECT_EQ(spaced(shown), spaced(expected));
    // Measures each line between two breaks: with `start` at 0 and a break at 79 the line is 79
    // columns long and passes, and the next one starts at 81, behind the two break characters.
    for (size_t start = 0, end = 0; (end = shown.find("\r\n", start)) != std::string::npos; start = end + 2) {
      EXPECT_LE(end - start, 79u) << shown;
    }
    const std::string log = ReadText(Lord("ERROR.LOG"));
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // The damage has to be recognised before the record is read, or the log would carry a bare
    // read error instead of the repair.
    EXPECT_EQ(log.find("read past eof"), std::string::npos) << log;
    EXPECT_FALSE(testing::Present(Module("welkmo.daX")));
    EXPECT_EQ(WithoutLog(Snapshot()), before) << "nothing was loaded, so nothing is written back";
  }
}

TEST_F(RunTest, HousesFileIsOpenedEvenForACallerWithoutAHouse) {
  DeleteIfExists(Module("houses.dat"));
  MemEnv env("x");
  EXPECT_EQ(Run(env), 0);
  EXPECT_NE(env.local_output.find(Module("houses.dat") + " does not exist!"), std::string::npos);
}

TEST_F(RunTest, LordsDayCounterBelowTheStoredDayClosesTheTown) {
  struct Case {
    std::string time_dat;
    bool notice;
    int16_t stored;
  };
  // The stored day is 10. A counter of 5, or one that is no number, gives the notice and leaves 10
  // in place, so the next visit compares against the same day; 10 passes unchanged, and 12 and 13
  // move the stored day forward.
  const Case cases[] = {
      {"5", true, 10}, {"abc", true, 10}, {"10", false, 10}, {"12", false, 12}, {" 13", false, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time_dat);
    ConfigRecord config = Config();
    config.host_day = 10;
    WriteConfig(config);
    WriteTextLines(Lord("time.dat"), {c.time_dat});
    MemEnv env("xz");
    EXPECT_EQ(Run(env), 0);
    const bool shown = env.PlainOutput().find("LORD has recently been reset.") != std::string::npos;
    EXPECT_EQ(shown, c.notice);
    EXPECT_EQ(Config().host_day, c.stored);
  }
}

TEST_F(RunTest, TheResetNoticeIsShownWordForWord) {
  // Relies on the fixture's stored day being above 3.
  WriteTextLines(Lord("time.dat"), {"3"});
  MemEnv env("xz");
  EXPECT_EQ(Run(env), 0);
  const std::string plain = env.PlainOutput();
  EXPECT_NE(plain.find(
                "LORD has recently been reset.  In order to ensure that there is no\r\n"
                "hoarding from game to game and that players don't end up with more stuff\r\n"
                "than they are supposed to have, LORD Welkmore will not be playable until\r\n"
                "your SysOp uses WelCfg Option #9 -- Reset LORD Welkmore Players.  Please\r\n"
                "let them know that they need to run this.\r\n<MORE>"),
            std::string::npos)
      << plain;
  EXPECT_EQ(env.keys, "");  // the pause took the second key
}

TEST_F(RunTest, MarriageToLordsOwnCharacterComesFromTheFileOfTheCallersSex) {
  struct Case {
    const char* name;
    uint8_t sex;
    int16_t married_to;
    std::string marbard;  // "" = no file
    std::string marrage;
    bool is_married;
    bool to_host_character;
  };
  // The files name a player by number, and Bob is player 1. Where the two files disagree, the one
  // for the caller's sex decides: the second row has a "1" in MARRAGE.DAT that a female caller
  // must not pick up. A marriage to a player wins over a matching file. The last row writes a
  // single blank, because "" already stands for no file.
  const Case cases[] = {
      {"female, in MARBARD.DAT", kHostYes, -1, "1", "2", true, true},
      {"female, only in MARRAGE.DAT", kHostYes, -1, "2", "1", false, false},
      {"male, in MARRAGE.DAT", 0, -1, "1", "1", true, true},
      {"male, another player in MARRAGE.DAT", 0, -1, "1", "0", false, false},
      {"married to a player", 0, 2, "1", "1", true, false},
      {"no file", 0, -1, "", "", false, false},
      {"empty file names nobody", 0, -1, "", " ", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteIfExists(Lord("MARBARD.DAT"));
    DeleteIfExists(Lord("MARRAGE.DAT"));
    if (!c.marbard.empty()) WriteTextLines(Lord("marbard.dat"), {c.marbard});
    if (!c.marrage.empty()) WriteTextLines(Lord("MARRAGE.DAT"), {c.marrage});
    MemEnv env;
    auto game = LoadedGame(env, 1);
    game->host.sex = c.sex;
    game->host.married_to = c.married_to;
    // Start-up has this set from the player records before the check runs; the check may then
    // raise it for LORD's own character.
    game->is_married = c.married_to != -1;
    CheckHostMarriage(*game, c.sex);
    EXPECT_EQ(game->is_married, c.is_married);
    EXPECT_EQ(game->married_to_host_character, c.to_host_character);
  }
}

// Bob's house is sold at start-up (safe 100, bank 200: payout 1800) across
// two pauses. Each end below comes at or after the second pause, when the
// sale, gold and house together, is already stored.
TEST_F(RunTest, EveryEndLeavesTheCallersRecordsOnDisk) {
  struct Case {
    const char* name;
    std::string keys;
    bool remove_time_dat;  // an internal error after the checks
    int stop_at_key;       // outside stop before this key, -1 = none
    int exit_code;
    std::string log;  // ERROR.LOG's lines after the date line, "" = no log
  };
  // In "xab", x answers the version screen, a and b the two pauses of the sale. "xa" therefore
  // runs out at the second pause, and the outside stop comes before key 2, counted from 0, which
  // is the same place. The expected log ends at "Address of error:" because the lines after it are
  // checked by shape.
  const Case cases[] = {
      {"leaving the town", "xab", false, -1, 0, ""},
      {"end of input", "xa", false, -1, 0, ""},
      {"internal error", "xab", true, -1, 0,
       "Run-time error occurred\r\nExitcode = 2\r\nDOS ERROR      :File not found (read time.dat)\r\n"
       "Address of error:\r\n"},
      {"outside stop", "xab", false, 2, 255, "Program Termination\r\n255\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteIfExists(Lord("ERROR.LOG"));
    // Written again for each case, since the internal error case deletes it and the next one needs
    // it.
    WriteTextLines(Lord("time.dat"), {"10"});
    if (c.remove_time_dat) DeleteIfExists(Lord("time.dat"));
    BobsSpouseChanged(100, 200, 4);
    ConfigRecord config = Config();
    // Blanked so that lord_dir on disk afterwards can only come from this run's write-back.
    config.host_dir = "";
    WriteConfig(config);

    MemEnv env(c.keys);
    env.before_key = [&](int read) {
      // Thrown from inside the key read, as a stop from outside would arrive in the middle of a
      // pause; Run has to store the records and return 255.
      if (read == c.stop_at_key) throw ProgramEnd{255};
    };
    EXPECT_EQ(Run(env), c.exit_code);

    // 1000 on hand, 1500 for half the house, 100 from the safe and 200 from the bank make 2800. A
    // sale that was lost or stored twice would show here.
    EXPECT_EQ(Host(1).gold, 1000 + 1500 + 100 + 200);
    const ResidentRecord stored = Resident(1);
    EXPECT_EQ(stored.name, "Bob");
    EXPECT_EQ(stored.host_level, 4);
    EXPECT_EQ(stored.house_type, kNoHouse);
    EXPECT_EQ(stored.married_to, 2);
    EXPECT_EQ(Config().host_dir, lord_dir);
    const std::string log = ReadText(Lord("ERROR.LOG"));
    if (c.log.empty()) {
      EXPECT_EQ(log, "");
    } else {
      const size_t date = log.find("Date : ");
      // The position is tested first, because substr throws when the date line was not found. The
      // pattern is 28 characters long, its line break included.
      EXPECT_TRUE(date != std::string::npos &&
                  HasShape(log.substr(date, 28), "Date : ##-##-#### ##:##:##\r\n"))
          << log;
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    if (c.remove_time_dat) {
      // Taken from here to the end of the log, so the shape also proves that nothing follows the
      // closing rule.
      const size_t address = log.find("Address of error:");
      EXPECT_TRUE(address != std::string::npos &&
                  HasShape(log.substr(address), "Address of error:\r\n  Segment: %%%%\r\n"
                                                "  Offset:  %%%%\r\n" + std::string(48, '-') + "\r\n"))
          << log;
    }
  }
}

// Bob comes to town for the first time (his resident record takes his name,
// which only the exit stores) and welkmo.dat holds no directory; then, at
// his first key in town, something happens to wplayer.dat behind his back.
TEST_F(RunTest, AFailedWriteBackStepIsLoggedAndAMissingFileStopsTheWriteBack) {
  struct Case {
    const char* name;
    bool remove;  // deleted, else cut short before Bob's record
    bool logged;
  };
  const Case cases[] = {
      {"cut short", false, true},
      {"deleted", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteIfExists(Lord("ERROR.LOG"));
    // Builds the file anew for each case, as the previous one left it short or deleted. The fresh
    // records carry no name for Bob, so the exit has a change to store.
    CreateRecordFile(Module("wplayer.dat"), std::vector<ResidentRecord>(kMaxPlayers, FreshResident()));
    ConfigRecord config = Config();
    config.host_dir = "";
    WriteConfig(config);

    MemEnv env("x");
    env.before_key = [&](int read) {
      // Key 0 answers the version screen; by key 1 the tables are loaded, so the damage meets the
      // write-back and not the start-up. The hook runs before the read, and so fires although "x"
      // holds no second key.
      if (read != 1) return;
      if (c.remove) {
        DeleteIfExists(Module("wplayer.dat"));
      } else {
        // One record holds player 0 alone; Bob's, number 1, now lies past the end, which gives the
        // disk read error expected below.
        CreateRecordFile(Module("wplayer.dat"), std::vector<ResidentRecord>{FreshResident()});
      }
    };
    EXPECT_EQ(Run(env), 0);
    // Expected in both cases: trouble with wplayer.dat must not cost the configuration its store.
    EXPECT_EQ(Config().host_dir, lord_dir);
    const std::string log = ReadText(Lord("ERROR.LOG"));
    if (c.logged) {
      EXPECT_NE(log.find("Exitcode = 100\r\nI/O ERROR      :Disk read error"), std::string::npos) << log;
    } else {
      // Compares the whole log, so a deleted file leaves its one-line notice and no run-time error
      // entry beside it.
      EXPECT_EQ(log, Module("wplayer.dat") + " Did Not Exist!\r\n");
    }
  }
}

}  // namespace
}  // namespace welk
