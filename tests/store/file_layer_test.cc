// The file layer under the records holds on every system: locked updates
// from several nodes at once are all kept, a replaced file is seen whole, a
// new file is made only where no name exists, and only regular files are
// read as other programs' small files or appended to.
// Threads stand in for the nodes' processes here (the lock is a file, so a
// thread has no advantage over a process); on Windows this is where the
// exclusive create and the replace over a file that others open are proven.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "store/errors.h"
#include "store/file_io.h"
#include "store/files.h"
#include "store/record_io.h"
#include "store/records.h"
#include "tests/store/support.h"

namespace welk {
namespace {

using testing::SleepingEnv;
using testing::TempDir;

std::vector<ResidentRecord> Residents(int count) {
  std::vector<ResidentRecord> out(count);
  for (int i = 0; i < count; ++i) out[i].name = "Resident " + std::to_string(i);
  return out;
}

TEST(FileLayer, LockedUpdatesFromSeveralNodesAtOnceAreAllKept) {
  TempDir tmp;
  const std::string file = tmp / "wplayer.dat";
  CreateRecordFile(file, Residents(150));
  constexpr int kNodes = 4;
  constexpr int kUpdates = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> nodes;
  for (int node = 0; node < kNodes; ++node) {
    nodes.emplace_back([&] {
      try {
        SleepingEnv env;
        for (int i = 0; i < kUpdates; ++i) {
          UpdateRecord<ResidentRecord>(env, file, 3, true, [](ResidentRecord& r) { ++r.safe_gold; });
        }
      } catch (...) {
        ++failures;
      }
    });
  }
  for (std::thread& node : nodes) node.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(ReadRecord<ResidentRecord>(file, 3).safe_gold, kNodes * kUpdates);
  EXPECT_FALSE(testing::Present(tmp / "wplayer.daX"));
}

TEST(FileLayer, AReplacedFileIsSeenWholeByReadersMeanwhile) {
  TempDir tmp;
  const std::string file = tmp / "wplayer.dat";
  CreateRecordFile(file, Residents(150));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> failed_reads{0};
  std::thread reader([&] {
    while (!done) {
      try {
        const auto records = ReadRecords<ResidentRecord>(file, 150);
        if (records.size() != 150) ++torn;
        // Every replace sets records 10 and 140 to one value.
        if (records.size() == 150 && records[10].safe_gold != records[140].safe_gold) ++torn;
      } catch (const InternalError&) {
        ++failed_reads;
      }
    }
  });
  constexpr int kRounds = 60;
  int failed_replaces = 0;
  for (int round = 1; round <= kRounds; ++round) {
    ResidentRecord changed;
    changed.safe_gold = round;
    const auto image = Encode(changed);
    const std::vector<uint8_t> bytes(image.begin(), image.end());
    try {
      ReplaceRawRecords(file, ResidentRecord::kSize, {{10, bytes}, {140, bytes}});
    } catch (const InternalError&) {
      ++failed_replaces;
    }
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(failed_reads, 0);
  EXPECT_EQ(failed_replaces, 0);
  EXPECT_EQ(ReadRecord<ResidentRecord>(file, 140).safe_gold, kRounds);
}

// A name that exists, as a file or a directory, is never opened as a new
// file; appends and reads refuse a directory; a replacement passes over a
// taken name to the next one.
TEST(FileLayer, NewFilesOnlyWhereNoNameExistsAndReadsOnlyOfRegularFiles) {
  TempDir tmp;
  testing::PutFile(tmp / "taken", "kept");
  std::filesystem::create_directory(tmp / "dir");
  file_io::File file;
  int error = 0;
  for (const char* name : {"taken", "dir"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(file_io::OpenFile(tmp / name, file_io::Access::kCreateNew, &file, &error));
    EXPECT_EQ(error, 5);
  }
  EXPECT_EQ(testing::FileBytes(tmp / "taken"), "kept");
  EXPECT_FALSE(file_io::OpenFile(tmp / "dir", file_io::Access::kAppend, &file, &error));
  EXPECT_EQ(file_io::OpenRegularForRead(tmp / "dir", &file), file_io::ReadOpen::kNotRegular);
  EXPECT_EQ(file_io::OpenRegularForRead(tmp / "missing", &file), file_io::ReadOpen::kMissing);
  ASSERT_EQ(file_io::OpenRegularForRead(tmp / "taken", &file), file_io::ReadOpen::kOpened);
  EXPECT_TRUE(file_io::CloseFile(file));

  const std::string path = tmp / "wtime.dat";
  testing::PutFile(path, "old");
  testing::PutFile(ReplacementName(path, 0), "another's");
  ReplaceFile(path, "new");
  EXPECT_EQ(testing::FileBytes(path), "new");
  EXPECT_EQ(testing::FileBytes(ReplacementName(path, 0)), "another's");
}

}  // namespace
}  // namespace welk
