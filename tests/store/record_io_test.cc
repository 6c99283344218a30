// Record access: positions, errors, case-insensitive names and locked
// read-modify-writes from several processes at once.
#include "store/record_io.h"

#include <gtest/gtest.h>
#ifndef _WIN32  // the cases with several processes fork
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <vector>

#include "store/errors.h"
#include "tests/store/support.h"

namespace welk {
namespace {

using testing::FileBytes;
using testing::Present;
using testing::PutFile;
using testing::SleepingEnv;
using testing::TempDir;

// Record i can be told from its neighbours by name, gold and one raw byte: record 3 is "Resident
// 3" with 300 gold and the byte 3. A read at the wrong position therefore shows up in the values.
std::vector<ResidentRecord> NumberedResidents(int count) {
  std::vector<ResidentRecord> out(count);
  for (int i = 0; i < count; ++i) {
    out[i].name = "Resident " + std::to_string(i);
    out[i].safe_gold = i * 100;
    // No named field shows this byte, since the house name's length is 0. It lets a later test see
    // that reading keeps the raw bytes of a record and not just its decoded fields.
    out[i].raw[50] = static_cast<uint8_t>(i);  // behind the empty house name
  }
  return out;
}

// Gives 0 when the access succeeds, so one comparison covers both outcomes. An exception of
// another type is not caught here and fails the test that made the call.
int ErrorOf(const std::function<void()>& access) {
  try {
    access();
  } catch (const InternalError& e) {
    return e.error_number;
  }
  return 0;
}

TEST(RecordIo, ReadsAndWritesRecordNInPlace) {
  TempDir tmp;
  const std::string file = tmp / "wplayer.dat";
  CreateRecordFile(file, NumberedResidents(5));
  EXPECT_EQ(std::filesystem::file_size(file), 5u * ResidentRecord::kSize);
  const std::string before = FileBytes(file);

  ResidentRecord r = ReadRecord<ResidentRecord>(file, 3);
  EXPECT_EQ(r.name, "Resident 3");
  EXPECT_EQ(r.safe_gold, 300);
  r.safe_gold = 12345;
  WriteRecord(file, 3, r);

  const std::string after = FileBytes(file);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Record 3 starts at 3 * 95 = 285 and its safe_gold takes bytes 59 to 62, so the file may
    // differ at 344 to 347 and nowhere else. Changing 300 to 12345 turns 2C 01 00 00 into 39 30 00
    // 00.
    bool in_gold = i >= 3 * 95 + 59 && i < 3 * 95 + 63;
    if (!in_gold) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(ReadRecord<ResidentRecord>(file, 3).safe_gold, 12345);
}

TEST(RecordIo, WritingTheRecordAfterTheLastGrowsTheFile) {
  TempDir tmp;
  const std::string file = tmp / "houses.dat";
  CreateRecordFile(file, std::vector<HouseType>(2));
  HouseType h;
  h.name = "Castle";
  // Records count from 0, so with two in the file number 2 is the position right at its end.
  // Writing there is allowed and adds one record, whereas reading there is an error.
  WriteRecord(file, 2, h);
  EXPECT_EQ(std::filesystem::file_size(file), 3u * HouseType::kSize);
  EXPECT_EQ(ReadRecord<HouseType>(file, 2).name, "Castle");
}

TEST(RecordIo, NamesAreMatchedWithoutCase) {
  TempDir tmp;
  CreateRecordFile(tmp / "WPLAYER.DAT", NumberedResidents(2));
  EXPECT_EQ(ReadRecord<ResidentRecord>(tmp / "wplayer.dat", 1).name, "Resident 1");
  WriteRecord(tmp / "wplayer.dat", 0, ResidentRecord{});
  EXPECT_FALSE(Present(tmp / "wplayer.dat")) << "no second file of another case";
  // Creating under a third spelling replaces the contents of the file already there. Its size
  // falls from two records, 190 bytes, to one of 95, which shows that the old contents are dropped
  // and not overwritten in part.
  CreateRecordFile(tmp / "Wplayer.Dat", NumberedResidents(1));
  EXPECT_EQ(std::filesystem::file_size(tmp / "WPLAYER.DAT"), 95u);
}

TEST(RecordIo, ErrorsRaiseTheirRunTimeNumbers) {
  TempDir tmp;
  const std::string file = tmp / "wplayer.dat";
  CreateRecordFile(file, NumberedResidents(2));
  // Record 0 is whole, but record 1 has just 40 of its 95 bytes. Reading it must fail as a read
  // past the end instead of returning a record filled up with something else.
  PutFile(tmp / "partial.dat", std::string(95 + 40, 'p'));
  std::filesystem::create_directory(tmp / "adir.dat");
  uint8_t image[95] = {};
  struct Case {
    const char* what;
    std::function<void()> access;
    int error;
  };
  // The accesses hold references to the locals above and run in the loop below, while these still
  // exist. The file has two records, so record 2 would start exactly at its end, byte 190, and
  // record 149 far beyond it.
  const std::vector<Case> cases = {
      {"read past the end", [&] { ReadRawRecord(file, 95, 2); }, kErrReadPastEof},
      {"read far past the end", [&] { ReadRawRecord(file, 95, 149); }, kErrReadPastEof},
      {"a partial last record", [&] { ReadRawRecord(tmp / "partial.dat", 95, 1); }, kErrReadPastEof},
      {"read of a missing file", [&] { ReadRawRecord(tmp / "none.dat", 95, 0); }, kErrFileNotFound},
      {"write to a missing file", [&] { WriteRawRecord(tmp / "none.dat", 95, 0, image); },
       kErrFileNotFound},
      {"list of a missing file", [&] { ReadRawRecords(tmp / "none.dat", 95, 150); },
       kErrFileNotFound},
      {"write into a directory", [&] { WriteRawRecord(tmp / "adir.dat", 95, 0, image); },
       kErrAccessDenied},
      {"read of a directory", [&] { ReadRawRecord(tmp / "adir.dat", 95, 0); }, kErrAccessDenied},
      {"create in a missing directory", [&] { CreateRawFile(tmp / "none/x.dat", {1, 2}); },
       kErrFileNotFound},
      {"a negative record number", [&] { ReadRawRecord(file, 95, -1); }, kErrRangeCheck},
  };
  // The accesses run in table order on the same files, and the failed write to none.dat comes
  // before the list read of it. Had the write created the file, that later case would fail too.
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.access), c.error) << c.what;
  EXPECT_FALSE(Present(tmp / "none.dat")) << "a write never creates the file";
}

TEST(RecordIo, ReadingAWholeFileStopsAtItsEndOrTheTableSize) {
  TempDir tmp;
  const std::string file = tmp / "wplayer.dat";
  CreateRecordFile(file, NumberedResidents(4));
  {
    // The inner block closes the stream, which puts the seven extra bytes into the file before it
    // is read back. The file is then 4 * 95 + 7 = 387 bytes long.
    std::ofstream tail(file, std::ios::binary | std::ios::app);
    tail << "partial";
  }
  auto all = ReadRecords<ResidentRecord>(file, 150);
  ASSERT_EQ(all.size(), 4u) << "the partial record is not read";
  EXPECT_EQ(all[3].name, "Resident 3");
  EXPECT_EQ(all[3].raw[50], 3);
  // The second argument is a limit on the number of records, not a demand: 150 gives the four that
  // exist, and 2 stops after two. A file without any records gives an empty list and no error.
  EXPECT_EQ(ReadRecords<ResidentRecord>(file, 2).size(), 2u);
  CreateRawFile(tmp / "empty.dat", {});
  EXPECT_TRUE(ReadRecords<HouseType>(tmp / "empty.dat", 26).empty());
}

TEST(RecordIo, LockedAccessTakesAndReleasesTheLock) {
  TempDir tmp;
  const std::string file = tmp / "wplayer.dat";
  CreateRecordFile(file, NumberedResidents(3));
  MemEnv env;
  EXPECT_EQ(LoadRecord<ResidentRecord>(env, file, 1, true).safe_gold, 100);
  // The change is made to the record as read under the lock, and the record as written is
  // returned: resident 2 starts at 200, so both the result and the file hold 207.
  ResidentRecord stored = UpdateRecord<ResidentRecord>(
      env, file, 2, true, [](ResidentRecord& r) { r.safe_gold += 7; });
  EXPECT_EQ(stored.safe_gold, 207);
  EXPECT_EQ(ReadRecord<ResidentRecord>(file, 2).safe_gold, 207);
  EXPECT_FALSE(Present(tmp / "wplayer.daX"));

  // The file has records 0 to 2, so this read fails while the lock is held. The lock must go on
  // that path too, or the next access to the file would find it taken.
  EXPECT_THROW(LoadRecord<ResidentRecord>(env, file, 9, true), InternalError);
  EXPECT_FALSE(Present(tmp / "wplayer.daX")) << "an error releases the lock";
  EXPECT_THROW(StoreRecord(env, tmp / "none.dat", 0, ResidentRecord{}, false), InternalError);
  EXPECT_FALSE(Present(tmp / "none.daX"));
  EXPECT_EQ(env.sleeps, 0);
}

// A required file missing at the run's look-up ends it before a lock is
// made; one that goes after it (the look-up is made once a run) ends it at
// the open under the lock, with the same notice, and leaves no lock. A file
// not required is an error of its own.
TEST(RecordIo, LockedReadOfAMissingRequiredFileEndsTheProgram) {
  TempDir tmp;
  // The names below have no directory, and error.log is looked for in the current one, so the test
  // must run from inside its own directory.
  testing::ChangeDir in(tmp.dir());
  MemEnv env;
  EXPECT_THROW(LoadRecord<ConfigRecord>(env, "welkmo.dat", 0, true), MissingDataFile);
  EXPECT_FALSE(Present("welkmo.daX"));

  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "an update" : "a read");
    CreateRecordFile("wplayer.dat", NumberedResidents(2));
    // This load succeeds on purpose: it makes the run's look-up see the file, so that the removal
    // on the next line is first noticed at the open under the lock.
    EXPECT_EQ(LoadRecord<ResidentRecord>(env, "wplayer.dat", 1, true).safe_gold, 100);
    std::filesystem::remove("wplayer.dat");
    // Starting from empty output lets the exact comparison below prove that the notice is printed
    // once, with nothing before or after it.
    env.local_output.clear();
    try {
      if (update) {
        UpdateRecord<ResidentRecord>(env, "wplayer.dat", 1, true, [](ResidentRecord&) {});
      } else {
        LoadRecord<ResidentRecord>(env, "wplayer.dat", 1, true);
      }
      // Unlike FAIL this does not leave the test, so the checks on the notice and the lock, and
      // the second pass, still run.
      ADD_FAILURE() << "no end";
    } catch (const MissingDataFile& end) {
      EXPECT_EQ(end.name, "wplayer.dat");
    }
    EXPECT_EQ(env.local_output, "wplayer.dat does not exist!\r\n");
    env.local_output.clear();
    EXPECT_FALSE(Present("wplayer.daX")) << "the end releases the lock";
  }
  EXPECT_NE(FileBytes("error.log").find("wplayer.dat Did Not Exist!\r\n"), std::string::npos);
  // With the last argument false the same missing file is an ordinary error with a number that a
  // caller can handle, and not the end of the program.
  EXPECT_EQ(ErrorOf([&] { LoadRecord<ResidentRecord>(env, "wplayer.dat", 1, false); }), kErrFileNotFound);
  EXPECT_FALSE(Present("wplayer.daX"));

  // Back in another case: found again at the open, under the lock as taken.
  CreateRecordFile("WPLAYER.DAT", NumberedResidents(2));
  EXPECT_EQ(LoadRecord<ResidentRecord>(env, "wplayer.dat", 1, true).safe_gold, 100);
  EXPECT_EQ(env.local_output, "");
}

#ifndef _WIN32
// The run's look-up saw a regular file, so its opens ask no more; what is
// put in its place later still never makes a read wait.
TEST(RecordIo, AFifoPutInPlaceOfADataFileAfterItsLookUpNeverHoldsARead) {
  TempDir tmp;
  const std::string file = tmp / "wplayer.dat";
  CreateRecordFile(file, NumberedResidents(2));
  // This read has to come first: it makes the look-up while the name still belongs to a regular
  // file. Without it the FIFO would be there from the start and a different path would be tested.
  ASSERT_EQ(ReadRecord<ResidentRecord>(file, 1).safe_gold, 100);
  std::filesystem::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
  // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody does
  // here, so such an open would hang the test. Just the fact of an error is checked, not its
  // number.
  EXPECT_NE(ErrorOf([&] { ReadRecord<ResidentRecord>(file, 0); }), 0);
  EXPECT_NE(ErrorOf([&] { ReadRecords<ResidentRecord>(file, 150); }), 0);
  EXPECT_NE(ErrorOf([&] { WriteRecord(file, 0, ResidentRecord{}); }), 0);
}
#endif

// Six nodes each add 1 to one resident's safe 300 times, each addition one
// locked read-modify-write: the lock must keep every addition.
#ifndef _WIN32
TEST(RecordIo, ConcurrentLockedUpdatesFromSeveralProcessesAreAllKept) {
  TempDir tmp;
  const std::string file = tmp / "wplayer.dat";
  std::vector<ResidentRecord> residents = NumberedResidents(150);
  // Record 3 would start at 300. From 0, the final amount is simply the number of additions that
  // were kept.
  residents[3].safe_gold = 0;
  CreateRecordFile(file, residents);
  constexpr int kProcesses = 6;
  constexpr int kUpdates = 300;

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      // Nothing may escape the child: an exception would unwind into the test runner's copy in
      // this process, which would go on with the tests. Failures become an exit status, and _exit
      // leaves without running the parent's exit handlers.
      try {
        SleepingEnv env;
        for (int i = 0; i < kUpdates; ++i) {
          // Reading and writing under one lock is what counts. If two processes both read 10
          // before either wrote, both would write 11 and one addition would be lost.
          UpdateRecord<ResidentRecord>(env, file, 3, true,
                                       [](ResidentRecord& r) { ++r.safe_gold; });
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  // Every child must have ended before the total is read. The status check separates a child that
  // failed or was killed from additions lost by the locking.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Six times 300 makes 1800. A smaller amount means that updates overlapped.
  EXPECT_EQ(ReadRecord<ResidentRecord>(file, 3).safe_gold, kProcesses * kUpdates);
  EXPECT_EQ(ReadRecord<ResidentRecord>(file, 4).safe_gold, 400) << "the neighbour is untouched";
  EXPECT_FALSE(Present(tmp / "wplayer.daX"));
}
#endif

}  // namespace
}  // namespace welk
