// The merged stores of the caller's own records: nothing another node wrote
// meanwhile is lost, and nothing the run changed is lost either.
#include "game/caller_store.h"

#ifndef _WIN32  // the cases with several processes fork
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <limits>

#include <gtest/gtest.h>

#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

// A record image with a different value in every byte and short, valid
// strings at `string_offsets`.
template <typename R>
std::array<uint8_t, R::kSize> Pattern(std::initializer_list<size_t> string_offsets) {
  std::array<uint8_t, R::kSize> raw{};
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>((i * 37 + 11) % 251);
  for (size_t at : string_offsets) raw[at] = 5;
  return raw;
}

// Flips each byte of the run's record in turn while another node changed
// the byte `other_node_byte` on disk: the stored record must be the run's
// named fields over the disk's image. A field the merge forgets shows as
// the offsets where it fails. `amount_tops` are the top bytes of the amounts
// kept at 0 or above: they start at 0 (a positive amount) and their sign bit
// is not flipped (the floor at 0 has its own cases).
template <typename R>
void ExpectEveryChangeOfTheRunTaken(std::initializer_list<size_t> strings, size_t other_node_byte,
                                    std::initializer_list<size_t> amount_tops = {}) {
  auto pattern = Pattern<R>(strings);
  for (size_t at : amount_tops) pattern[at] = 0;
  const R base = DecodeRecord<R>(pattern.data());
  auto disk_raw = pattern;
  disk_raw[other_node_byte] ^= 0x5A;
  const R disk = DecodeRecord<R>(disk_raw.data());
  std::vector<size_t> failed;
  for (size_t i = 0; i < R::kSize; ++i) {
    for (uint8_t bit : {0x01, 0x80}) {
      if (bit == 0x80 && std::find(amount_tops.begin(), amount_tops.end(), i) != amount_tops.end()) continue;
      auto flipped = pattern;
      flipped[i] ^= bit;
      R mine = DecodeRecord<R>(flipped.data());
      mine.raw = pattern;  // the run's record carries the image it was read from
      R merged = disk;
      const bool changed = MergeInto(merged, mine, base);
      R expected = mine;
      expected.raw = disk_raw;
      // A change it does not report would be skipped by a store, and lost.
      if (Encode(merged) != Encode(expected) || changed != (Encode(merged) != disk_raw)) failed.push_back(i);
    }
  }
  EXPECT_TRUE(failed.empty()) << "first failing byte " << failed.front();
}

TEST(MergeTest, EveryFieldTheRunChangedIsStoredAndUnnamedBytesKeepTheDisk) {
  ExpectEveryChangeOfTheRunTaken<HostPlayer>({0, 82, 131}, 30, {112, 116, 157, 211});
  ExpectEveryChangeOfTheRunTaken<ResidentRecord>({0, 25}, 50, {62, 66, 75});  // 50: behind the house name's text
  ExpectEveryChangeOfTheRunTaken<ConfigRecord>({0, 256, 512}, 300);
}

template <typename R, typename F>
void ExpectMerge(F R::*field, int64_t base, int64_t disk, int64_t mine, int64_t stored) {
  R b;
  b.*field = static_cast<F>(base);
  R d = b;
  d.*field = static_cast<F>(disk);
  R m = b;
  m.*field = static_cast<F>(mine);
  MergeInto(d, m, b);
  EXPECT_EQ(static_cast<int64_t>(d.*field), stored);
}

TEST(MergeTest, CountersGetTheRunsChangeAddedToTheDisksValue) {
  // base 100, another node +50, this run +30.
  using H = HostPlayer;
  for (auto f : {&H::gold, &H::bank, &H::experience}) ExpectMerge(f, 100, 150, 130, 180);
  for (auto f : {&H::gems, &H::kids, &H::hit_points, &H::hit_max, &H::strength, &H::defense,
                 &H::charm, &H::forest_fights, &H::player_fights}) {
    ExpectMerge(f, 100, 150, 130, 180);
  }
  using R = ResidentRecord;
  for (auto f : {&R::safe_gold, &R::bank_gold}) ExpectMerge(f, 100, 150, 130, 180);
  for (auto f : {&R::safe_gems, &R::crimes}) ExpectMerge(f, 100, 150, 130, 180);
  // A run that spends what another node also took: the amount stops at 0...
  for (auto f : {&R::safe_gold, &R::bank_gold}) ExpectMerge(f, 1000, 400, 0, 0);
  ExpectMerge(&R::safe_gems, 40, 10, 0, 0);
  for (auto f : {&H::gold, &H::bank}) ExpectMerge(f, 1000, 400, 0, 0);
  for (auto f : {&H::gems, &H::kids}) ExpectMerge(f, 4, 1, 0, 0);
  // ...a value already below 0 on disk is not lowered, only raised...
  ExpectMerge(&R::safe_gold, 0, -50, -10, -50);
  ExpectMerge(&R::safe_gold, 0, -50, 10, -40);
  // ...and counters of other kinds keep both changes.
  ExpectMerge(&H::experience, 1000, 400, 0, -600);
  ExpectMerge(&H::strength, 10, 4, 0, -6);
}

TEST(MergeTest, CountersStopAtTheirFieldsRange) {
  constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
  ExpectMerge(&HostPlayer::gold, 0, kMax32 - 10, 100, kMax32);
  ExpectMerge(&HostPlayer::experience, 0, kMin32 + 10, -100, kMin32);
  ExpectMerge(&HostPlayer::gems, 30000, 32000, 32000, 32767);
  ExpectMerge(&HostPlayer::strength, 0, -32000, -1000, -32768);
}

TEST(MergeTest, OtherFieldsTakeTheRunsValueOnlyWhenTheRunChangedThem) {
  ExpectMerge(&HostPlayer::level, 3, 4, 5, 5);           // both changed: the run's
  ExpectMerge(&HostPlayer::level, 3, 4, 3, 4);           // only the disk: the disk's
  ExpectMerge(&ResidentRecord::house_type, 2, 99, 2, 99);
  ExpectMerge(&ResidentRecord::at_home, 1, 0, 1, 0);
  ExpectMerge(&ConfigRecord::max_house_level, 6, 9, 6, 9);

  ResidentRecord base;
  base.house_name = "Old";
  ResidentRecord disk = base;
  disk.house_name = "Theirs";
  ResidentRecord mine = base;
  MergeInto(disk, mine, base);
  EXPECT_EQ(disk.house_name, "Theirs");
  mine.house_name = "Mine";
  MergeInto(disk, mine, base);
  EXPECT_EQ(disk.house_name, "Mine");
}

class CallerStoreTest : public TownTest {};

TEST_F(CallerStoreTest, AStoreMakesTheStoredRecordTheNewBase) {
  MemEnv env;
  auto game = LoadedGame(env);
  game->resident.safe_gold += 300;
  StoreCallerResident(*game);
  EXPECT_EQ(Resident(1).safe_gold, 300);
  game->resident.safe_gold += 50;  // only the new change is added the second time
  StoreCallerResident(*game);
  EXPECT_EQ(Resident(1).safe_gold, 350);
  EXPECT_EQ(game->resident_base.safe_gold, 350);
  EXPECT_FALSE(FileExists(LockName(Module("wplayer.dat"))));
}

TEST_F(CallerStoreTest, RecordsNotLoadedAreNotWritten) {
  MemEnv env;
  auto game = LoadedGame(env);
  game->host.gold = 1;
  game->resident.safe_gold = 1;
  game->config.host_day = 1;
  game->host_loaded = game->resident_loaded = game->config_loaded = false;
  StoreCallerHost(*game);
  StoreCallerResident(*game);
  RecreateCallerConfig(*game);
  EXPECT_EQ(Host(1).gold, 1000);
  EXPECT_EQ(Resident(1).safe_gold, 0);
  EXPECT_EQ(Config().host_day, 10);
}

TEST_F(CallerStoreTest, TheExitRecreatesAMissingConfigurationAndKeepsTheSysopsOptions) {
  MemEnv env;
  auto game = LoadedGame(env);
  game->config.host_day = 12;

  ConfigRecord changed = Config();
  changed.max_house_level = 9;  // set meanwhile with the tool
  WriteConfig(changed);
  RecreateCallerConfig(*game);
  EXPECT_EQ(Config().max_house_level, 9);
  EXPECT_EQ(Config().host_day, 12);
  EXPECT_EQ(Config().host_dir, lord_dir);

  // Another node's directory, while this run's base holds ours: every exit
  // leaves its own directory, one with nothing to store too, and keeps what
  // the other stored besides.
  changed = Config();
  changed.host_dir = "C:\\ELSEWHERE\\";
  changed.max_house_level = 8;
  WriteConfig(changed);
  RecreateCallerConfig(*game);
  EXPECT_EQ(Config().host_dir, lord_dir);
  EXPECT_EQ(Config().max_house_level, 8);
  WriteConfig(changed);
  game->config.host_day = 13;
  RecreateCallerConfig(*game);
  EXPECT_EQ(Config().host_dir, lord_dir);
  EXPECT_EQ(Config().host_day, 13);
  EXPECT_EQ(Config().max_house_level, 8);

  // A deleted file comes back from memory, with or without a change of the run.
  for (const bool change : {true, false}) {
    SCOPED_TRACE(change);
    DeleteIfExists(Module("welkmo.dat"));
    if (change) game->config.host_day = 14;
    RecreateCallerConfig(*game);
    EXPECT_EQ(Config().host_day, 14);
    EXPECT_EQ(Config().max_house_level, 8);
    EXPECT_EQ(ReadRawRecords(Module("welkmo.dat"), 1, 10000).size(), size_t{ConfigRecord::kSize});
  }
}

// An exit that stores writes the whole file's record in place (no new file,
// no flush per visit); a file of any other length is replaced by a whole one.
TEST_F(CallerStoreTest, TheExitWritesAWholeFileInPlaceAndReplacesADamagedOne) {
  MemEnv env;
  auto game = LoadedGame(env);
  const std::string path = Module("welkmo.dat");
#ifndef _WIN32
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
#endif
  game->config.host_day = 21;
  RecreateCallerConfig(*game);
#ifndef _WIN32
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
#endif
  EXPECT_EQ(Config().host_day, 21);

  // A damaged file is replaced, also when the run has nothing to store
  // (all but the 300-byte case).
  for (const size_t size : {size_t{0}, size_t{300}, size_t{ConfigRecord::kSize + 5}}) {
    SCOPED_TRACE(size);
    testing::PutFile(path, std::string(size, 'x'));
    if (size == 300) game->config.host_day = 30;
    RecreateCallerConfig(*game);
    EXPECT_EQ(std::filesystem::file_size(path), size_t{ConfigRecord::kSize});
    EXPECT_EQ(Config().host_day, game->config.host_day);
    EXPECT_EQ(Config().host_dir, lord_dir);
  }
}

// Bob's house is sold during his visit (his spouse changed); while he sits at
// the sale's first pause another process on "another node" puts 500 gold
// into his safe and 700 into his hand. After he leaves both nodes' changes
// are on disk, the deposit paid out with the house.
#ifndef _WIN32
TEST_F(CallerStoreTest, ChangesAnotherProcessMakesDuringTheVisitSurviveTheWriteBack) {
  BobsSpouseChanged(100, 200);

  MemEnv env("xab");
  env.before_key = [&](int read) {
    if (read != 1) return;
    const pid_t child = fork();
    if (child == 0) {
      MemEnv other;
      UpdateRecord<ResidentRecord>(other, Module("wplayer.dat"), 1, true,
                                   [](ResidentRecord& r) { r.safe_gold += 500; });
      UpdateRecord<HostPlayer>(other, Lord("player.dat"), 1, true,
                               [](HostPlayer& p) { p.gold += 700; });
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  EXPECT_EQ(Run(env), 0);

  // The sale pays the safe as the disk holds it when the sale is made.
  EXPECT_EQ(Host(1).gold, 1000 + 700 + (1500 + 100 + 500 + 200));
  const ResidentRecord stored = Resident(1);
  EXPECT_EQ(stored.safe_gold, 0);
  EXPECT_EQ(stored.house_type, kNoHouse);
  EXPECT_EQ(stored.married_to, 2);
}

// Bob comes back the same day and does nothing. At his last key another
// process ("another node") takes the locks of his three files, changes his
// records under them and holds them until his run is over: his exit has
// nothing to store, so it waits for none of the locks, and the other node's
// changes stand.
TEST_F(CallerStoreTest, AVisitThatChangedNothingLeavesItsFilesToOtherNodes) {
  MemEnv first("x");
  ASSERT_EQ(Run(first), 0);  // his first visit stores his name and the directory
  ASSERT_EQ(Resident(1).name, "Bob");

  int held[2];
  int done[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = -1;
  MemEnv env("x");
  env.before_key = [&](int keys_read) {
    if (keys_read != 1) return;
    child = fork();
    if (child == 0) {
      close(done[1]);
      MemEnv other;
      ScopedLock residents(other, Module("wplayer.dat"), true);
      ScopedLock hosts(other, Lord("player.dat"), true);
      ScopedLock config(other, Module("welkmo.dat"), true);
      ResidentRecord resident = ReadRecord<ResidentRecord>(Module("wplayer.dat"), 1);
      resident.safe_gold += 500;
      WriteRecord(Module("wplayer.dat"), 1, resident);
      HostPlayer host = ReadRecord<HostPlayer>(Lord("player.dat"), 1);
      host.gold += 700;
      WriteRecord(Lord("player.dat"), 1, host);
      ConfigRecord options = ReadRecord<ConfigRecord>(Module("welkmo.dat"), 0);
      options.max_house_level = 9;
      WriteRecord(Module("welkmo.dat"), 0, options);
      char byte = 1;
      if (write(held[1], &byte, 1) != 1) _exit(1);
      if (::read(done[0], &byte, 1) < 0) _exit(1);  // until the parent closes it
      _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
  };
  EXPECT_EQ(Run(env), 0);
  close(done[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(held[0]);
  close(held[1]);
  close(done[0]);

  EXPECT_FALSE(FileExists(Lord("ERROR.LOG"))) << ReadText(Lord("ERROR.LOG"));
  EXPECT_EQ(Resident(1).safe_gold, 500);
  EXPECT_EQ(Host(1).gold, 1700);
  EXPECT_EQ(Config().max_house_level, 9);
}
#endif

// With nothing to store, a data file gone during the visit still ends the
// write-back with its notice, as a store would.
TEST_F(CallerStoreTest, AVisitThatChangedNothingStillNoticesAMissingDataFile) {
  MemEnv first("x");
  ASSERT_EQ(Run(first), 0);
  // LORD's player.dat is named as the run opens it, in the current directory.
  const std::pair<std::string, std::string> files[] = {{Module("wplayer.dat"), Module("wplayer.dat")},
                                                       {Lord("player.dat"), "player.dat"}};
  for (const auto& entry : files) {
    const std::string& file = entry.first;  // a name the lambda below may capture
    const std::string& named = entry.second;
    SCOPED_TRACE(file);
    const std::string bytes = ReadText(file);
    DeleteIfExists(Lord("ERROR.LOG"));
    MemEnv env("x");
    env.before_key = [&](int keys_read) {
      if (keys_read == 1) DeleteIfExists(file);
    };
    EXPECT_EQ(Run(env), 0);
    EXPECT_NE(env.local_output.find(named + " does not exist!"), std::string::npos) << env.local_output;
    EXPECT_EQ(ReadText(Lord("ERROR.LOG")), named + " Did Not Exist!\r\n");
    testing::PutFile(file, bytes);
  }
}

}  // namespace
}  // namespace welk
