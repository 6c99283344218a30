// The daily maintenance: once per calendar day, over all 150 residents.
#include "game/day_change.h"

#ifndef _WIN32  // the cases with several processes fork
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__  // a small file system of the test's own
#include <sys/mount.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "store/errors.h"
#include "store/file_io.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "store/mail.h"
#include "store/record_io.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/town_fixture.h"
#ifndef _WIN32
#include "tests/fixtures/real_program.h"
#endif

namespace welk {
namespace {

std::string MailBytes(Message message) {
  std::string bytes;
  for (const std::string& line : MessageLines(message)) bytes += line + "\r\n";
  return bytes;
}

TEST(InterestTest, FivePercentRoundedWithExactHalvesDown) {
  const std::pair<int32_t, int32_t> cases[] = {
      {10, 10},          {20, 21},         {30, 31},          {50, 52},
      {1, 1},            {99999999, 104999999},               {100000000, 100000000},
      {150000000, 150000000},              {2147483647, 2147483647},
      {0, 0},            {-500, -500},     {1000, 1050},
  };
  for (const auto& [balance, after] : cases) EXPECT_EQ(WithInterest(balance), after) << balance;
}

TEST(DailyChangesTest, ClearsTheDailyFlagsAndTrainingAboveSix) {
  ResidentRecord r;
  r.prayed = r.building = r.visited_dark_area = r.confessed = 1;
  r.seen_priest = r.game_room_used = r.garden_used = 1;
  r.has_pool = r.at_home = r.owns_house = 1;
  r.safe_gold = 77;
  for (const auto& [before, after] : {std::pair<int8_t, int8_t>{6, 6}, {7, 0}, {-3, -3}, {100, 0}}) {
    ResidentRecord day = r;
    day.training_count = before;
    EXPECT_EQ(ApplyDailyChanges(day, 6), ThugVisit::kNone);
    EXPECT_EQ(day.training_count, after) << int{before};
    EXPECT_EQ(day.prayed + day.building + day.visited_dark_area + day.confessed + day.seen_priest +
                  day.game_room_used + day.garden_used,
              0);
    EXPECT_EQ(day.has_pool + day.at_home + day.owns_house, 3);
    EXPECT_EQ(day.safe_gold, 77);
  }
}

TEST(DailyChangesTest, ThugsComeOnlyAboveTheLevelLimit) {
  struct Case {
    int16_t host_level;
    uint8_t security;
    ThugVisit visit;
    uint8_t at_home_after;
  };
  const Case cases[] = {
      {6, 0, ThugVisit::kNone, 1},
      {7, 0, ThugVisit::kDraggedOut, 0},
      {7, 1, ThugVisit::kScaredAway, 1},
      {-1, 0, ThugVisit::kNone, 1},  // signed comparison
  };
  for (const Case& c : cases) {
    ResidentRecord r;
    r.at_home = 1;
    r.host_level = c.host_level;
    r.has_security = c.security;
    EXPECT_EQ(ApplyDailyChanges(r, 6), c.visit) << c.host_level;
    EXPECT_EQ(r.at_home, c.at_home_after);
  }
}

class DayChangeTest : public TownTest {
 protected:
  void SetUp() override {
    DeleteIfExists(Module("wtime.dat"));
    ResidentRecord saver = FreshResident();
    saver.bank_gold = 20;
    saver.prayed = 1;
    WriteResident(5, saver);
    ResidentRecord outgrown = FreshResident();
    outgrown.host_level = 9;
    outgrown.at_home = 1;
    WriteResident(7, outgrown);
    outgrown.has_security = 1;
    WriteResident(8, outgrown);
  }

  // Sleeps really wait, so a second process finds the lock held.
  void RunDayChange(const LocalTime& today) const {
    testing::SleepingEnv env;
    env.now = today;
    auto game = LoadedGame(env);
    DayChange(*game);
  }

  static constexpr LocalTime kToday{2026, 12, 22, 9, 0, 0};
};

TEST_F(DayChangeTest, TheFirstRunEverIsANewDay) {
  ConfigRecord config = Config();
  config.host_dir = "C:\\LORD\\";
  WriteConfig(config);
  RunDayChange(kToday);

  EXPECT_EQ(ReadText(Module("wtime.dat")), "2060\r\n2026-12-22\r\n");
  EXPECT_EQ(Resident(5).bank_gold, 21);
  EXPECT_EQ(Resident(5).prayed, 0);
  EXPECT_EQ(Resident(7).at_home, 0);
  EXPECT_EQ(Resident(8).at_home, 1);
  EXPECT_EQ(ReadText(Lord("MAIL7.DAT")), MailBytes(Message::kThugs));
  EXPECT_EQ(ReadText(Lord("MAIL8.DAT")), MailBytes(Message::kThugsScaredAway));
  EXPECT_FALSE(FileExists(Lord("MAIL5.DAT")));
  EXPECT_EQ(Config().host_dir, lord_dir);
  for (const char* file : {"wtime.dat", "wplayer.dat", "welkmo.dat"}) {
    EXPECT_FALSE(FileExists(LockName(Module(file)))) << file;
  }
}

TEST_F(DayChangeTest, ASecondRunTheSameDayChangesNothing) {
  RunDayChange(kToday);
  const std::string residents = ReadText(Module("wplayer.dat"));
  RunDayChange(LocalTime{2026, 12, 22, 23, 59, 59});
  EXPECT_EQ(ReadText(Module("wplayer.dat")), residents);
  EXPECT_EQ(ReadText(Lord("MAIL7.DAT")), MailBytes(Message::kThugs));
}

TEST_F(DayChangeTest, TheDateDecidesWhereTwoDatesShareTheirSumAndOnlyALaterDateIsANewDay) {
  using V = DayVerdict;
  struct Case {
    std::vector<std::string> day_file;
    LocalTime today;
    DayVerdict verdict;
  };
  const Case cases[] = {
      {{"2032", "2027-02-03"}, {2027, 3, 2}, V::kNewDay},  // same sum, another date
      {{"2032", "2027-03-02"}, {2027, 3, 2}, V::kSameDay},
      {{"2032"}, {2027, 3, 2}, V::kSameDay},               // a file without the date: the sum
      {{"2031"}, {2027, 3, 2}, V::kNewDay},
      {{}, {2027, 3, 2}, V::kNewDay},
      {{"2058", "2026-12-31"}, {2027, 1, 1}, V::kNewDay},  // over the year's end
      {{"2029", "2027-01-01"}, {2026, 12, 31}, V::kClockBehind},
      {{"2029", "2027-01-01", "clock behind reported"}, {2026, 12, 31}, V::kClockBehind},
      {{"2032", "2027-03-01"}, {2027, 2, 28}, V::kClockBehind},
      {{"2032", "2027-03-01"}, {2027, 2, 27}, V::kStoredAhead},
      {{"2061", "2027-12-22"}, {2026, 12, 22}, V::kStoredAhead},  // a year ahead
      {{"2032", "2028-03-01"}, {2028, 2, 29}, V::kClockBehind},   // a leap day
      {{"2032", "junk"}, {2027, 3, 2}, V::kNewDay},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeDay(c.day_file, c.today), c.verdict)
        << (c.day_file.empty() ? "(empty)" : c.day_file.back()) << " on " << DateLine(c.today);
  }

  WriteTextLines(Module("wtime.dat"), {"2032", "2027-02-03"});
  RunDayChange(LocalTime{2027, 3, 2, 8, 0, 0});
  EXPECT_EQ(Resident(5).bank_gold, 21);
  EXPECT_EQ(ReadText(Module("wtime.dat")), "2032\r\n2027-03-02\r\n");
}

#ifndef _WIN32
TEST_F(DayChangeTest, TwoNodesStartingTheSameNewDayRunItOnce) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> nodes;
  for (int node = 0; node < 2; ++node) {
    const pid_t child = fork();
    if (child == 0) {
      close(gate[1]);
      char go;
      (void)!read(gate[0], &go, 1);  // both start when the gate closes
      RunDayChange(kToday);
      _exit(0);
    }
    nodes.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t child : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Resident(5).bank_gold, 21);
  EXPECT_EQ(ReadText(Lord("MAIL7.DAT")), MailBytes(Message::kThugs));
}
#endif

// Every resident as it was (none got the day) or as the day changed it
// (all got it once); anything else is a half day or a day given twice.
enum class DayGiven { kNone, kAll, kBroken };
DayGiven Compare(const std::vector<ResidentRecord>& before, const std::vector<ResidentRecord>& now,
                 int16_t max_house_level) {
  bool none = now.size() == before.size();
  bool all = none;
  for (size_t n = 0; n < now.size() && n < before.size(); ++n) {
    ResidentRecord once = before[n];
    ApplyDailyChanges(once, max_house_level);
    none = none && Encode(now[n]) == Encode(before[n]);
    all = all && Encode(now[n]) == Encode(once);
  }
  // Records the day leaves as they were count as both.
  if (all) return DayGiven::kAll;
  return none ? DayGiven::kNone : DayGiven::kBroken;
}

TEST_F(DayChangeTest, AShortResidentFileIsAReadPastTheEndAndChangesNothing) {
  auto residents = ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers);
  residents.resize(40);
  residents[5].bank_gold = 20;
  CreateRecordFile(Module("wplayer.dat"), residents);
  const std::string before = ReadText(Module("wplayer.dat"));
  try {
    RunDayChange(kToday);
    FAIL() << "no error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.error_number, kErrReadPastEof);
  }
  EXPECT_EQ(ReadText(Module("wplayer.dat")), before);
  EXPECT_FALSE(FileExists(Lord("MAIL7.DAT")));
  EXPECT_FALSE(FileExists(LockName(Module("wplayer.dat"))));
}

// The new wplayer.dat cannot be written: the day key stays as it was, the
// failure is logged and the visit goes on; the next start gives the day, once.
TEST_F(DayChangeTest, AFailedReplacementLeavesTheDayToTheNextStart) {
  const auto before = ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers);
  testing::BlockReplacements(Module("wplayer.dat"));
  EXPECT_NO_THROW(RunDayChange(kToday));
  for (int attempt = 0; attempt < kReplacementNameTries; ++attempt) {
    std::filesystem::remove(ReplacementName(Module("wplayer.dat"), attempt));
  }
  EXPECT_FALSE(FileExists(Module("wtime.dat")));
  EXPECT_EQ(Compare(before, ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers), 6),
            DayGiven::kNone);
  EXPECT_FALSE(FileExists(Lord("MAIL7.DAT")));
  const std::string log = ReadText(Lord("ERROR.LOG"));
  EXPECT_NE(log.find("the day change could not be written"), std::string::npos) << log;
  EXPECT_NE(log.find(Module("wplayer.dat")), std::string::npos) << log;
  EXPECT_NE(log.find("the day is left to the next visit."), std::string::npos) << log;
  for (const char* file : {"wtime.dat", "wplayer.dat"}) EXPECT_FALSE(FileExists(LockName(Module(file)))) << file;

  RunDayChange(kToday);
  RunDayChange(kToday);
  EXPECT_EQ(Compare(before, ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers), 6),
            DayGiven::kAll);
  EXPECT_EQ(Resident(5).bank_gold, 21);
  EXPECT_EQ(ReadText(Module("wtime.dat")), "2060\r\n2026-12-22\r\n");
  EXPECT_EQ(ReadText(Lord("MAIL7.DAT")), MailBytes(Message::kThugs));
}

// One resident's mail file cannot be written: that is logged with the
// file's name, and the day and the other mails go out all the same.
TEST_F(DayChangeTest, AnUnwritableMailFileIsLoggedAndTheOtherMailsGoOut) {
  ResidentRecord outgrown = FreshResident();
  outgrown.host_level = 9;
  outgrown.at_home = 1;
  WriteResident(3, outgrown);
  // A directory in the mail file's place: no account may append to it.
  std::filesystem::create_directory(Lord("MAIL7.DAT"));
  EXPECT_NO_THROW(RunDayChange(kToday));
  EXPECT_EQ(ReadText(Lord("MAIL3.DAT")), MailBytes(Message::kThugs));
  EXPECT_EQ(ReadText(Lord("MAIL8.DAT")), MailBytes(Message::kThugsScaredAway));
  EXPECT_EQ(Resident(5).bank_gold, 21);
  EXPECT_EQ(Resident(7).at_home, 0);
  const std::string log = ReadText(Lord("ERROR.LOG"));
  EXPECT_NE(log.find("thug mail to player 7 was not sent: MAIL7.DAT cannot be written"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("MAIL8.DAT"), std::string::npos) << log;
  EXPECT_FALSE(FileExists(Lord("MAIL7.DAX")));
}

#ifdef __linux__
// The module directory on a small file system of its own, for as long as
// the object lives; mounting needs root.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir) : dir_(dir) {
    const std::string held = dir_ + "../held";
    std::filesystem::rename(dir_, held);
    std::filesystem::create_directory(dir_);
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      error_ = std::strerror(errno);
      std::filesystem::remove(dir_);
      std::filesystem::rename(held, dir_);
      return;
    }
    mounted_ = true;
    for (const auto& entry : std::filesystem::directory_iterator(held)) {
      std::filesystem::copy_file(entry.path(), dir_ + entry.path().filename().string());
    }
    std::filesystem::remove_all(held);
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  // Fills the disk up to the last `spare` bytes.
  void Fill(size_t spare) {
    testing::PutFile(dir_ + "spare", std::string(spare, 's'));
    const int fd = open((dir_ + "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
    std::filesystem::remove(dir_ + "spare");
  }
  void Free() { std::filesystem::remove(dir_ + "filler"); }

 private:
  std::string dir_;  // ends with the separator
  bool mounted_ = false;
  std::string error_;
};

// A few KB free: enough for the day key, not for the new wplayer.dat. The
// day stays with the town until the disk is freed, and then comes once.
TEST_F(DayChangeTest, ADayChangeOnAFullDiskComesOnceTheDiskIsFreed) {
  WriteTextLines(Module("wtime.dat"), {"2059", "2026-12-21"});
  const auto before = ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers);
  SmallDisk disk(module_dir);
  if (!disk.mounted()) GTEST_SKIP() << "no file system of its own for the test here: " << disk.error();
  disk.Fill(8192);
  EXPECT_NO_THROW(RunDayChange(kToday));
  EXPECT_EQ(ReadText(Module("wtime.dat")), "2059\r\n2026-12-21\r\n");
  EXPECT_EQ(Compare(before, ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers), 6),
            DayGiven::kNone);
  EXPECT_FALSE(FileExists(Lord("MAIL7.DAT")));
  EXPECT_NE(ReadText(Lord("ERROR.LOG")).find("the day is left to the next visit."), std::string::npos);

  disk.Free();
  RunDayChange(kToday);
  RunDayChange(LocalTime{2026, 12, 22, 18, 0, 0});
  EXPECT_EQ(Compare(before, ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers), 6),
            DayGiven::kAll);
  EXPECT_EQ(Resident(5).bank_gold, 21);
  EXPECT_EQ(ReadText(Module("wtime.dat")), "2060\r\n2026-12-22\r\n");
  EXPECT_EQ(ReadText(Lord("MAIL7.DAT")), MailBytes(Message::kThugs));
}
#endif

#ifndef _WIN32
// A node killed at moments spread over its day change: afterwards every
// resident got the day once or none did, and a day given is always under
// today's key.
TEST_F(DayChangeTest, AKillAtAnyMomentGivesTheDayToAllOrToNone) {
  for (int n = 0; n < kMaxPlayers; ++n) {
    ResidentRecord r = FreshResident();
    r.bank_gold = 1000 + n;
    r.prayed = 1;
    r.host_level = static_cast<int16_t>(n % 3 == 0 ? 9 : 2);
    WriteResident(n, r);
  }
  const auto before = ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers);
  const std::string residents = ReadText(Module("wplayer.dat"));
  auto start_node = [&] {
    const pid_t child = fork();
    if (child == 0) {
      RunDayChange(kToday);
      _exit(0);
    }
    return child;
  };
  // How long a whole day change takes here, to spread the kills over it.
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(start_node(), &status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - started).count();
  int given = 0;
  int skipped = 0;
  constexpr int kKills = 40;
  for (int k = 0; k < kKills; ++k) {
    testing::PutFile(Module("wplayer.dat"), residents);
    DeleteIfExists(Module("wtime.dat"));
    for (const char* lock : {"wtime.daX", "wplayer.daX", "welkmo.daX"}) DeleteIfExists(Module(lock));
    const pid_t child = start_node();
    usleep(static_cast<useconds_t>(whole * k / kKills));
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    const DayGiven day =
        Compare(before, ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers), 6);
    ASSERT_NE(day, DayGiven::kBroken) << "kill " << k;
    if (day == DayGiven::kAll) {
      ++given;
      EXPECT_EQ(ReadText(Module("wtime.dat")), "2060\r\n2026-12-22\r\n") << "kill " << k;
    } else {
      ++skipped;
    }
  }
  std::printf("%d kills: %d left the day given, %d before it was given\n", kKills, given, skipped);
}


// The real program, started as a BBS starts it, once for every rename it
// makes in a visit with a day change, with that rename failing (an I/O
// error) or the program killed on the spot (SIGKILL), then once more the
// same day. The town gets the day once, with one thug mail: a kill in the
// instant between the day key's rename and the resident file's leaves the
// day's journal, from which the next start puts the key back and gives
// the day; nothing loses it or gives it twice.
TEST_F(DayChangeTest, EachRenameOfARealVisitFailingOrKilledGivesTheDayOnce) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  testing::InstallForStdioVisits(lord_dir, module_dir, 1);
  const std::string residents = ReadText(Module("wplayer.dat"));
  const auto before = ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers);
  const std::string renames = "rename,renameat,renameat2";
  // A visit that passes the version screen and ends at the first menu. After
  // a kill the caller stays on the line a while (`linger`): the visit waits
  // ~450 ms for the dead node's locks, and an input that ended meanwhile
  // would end the visit before its day change.
  auto visit = [&](const std::string& strace, bool linger = false) {
    // The shell's own line about a killed program goes nowhere.
    const std::string keys = linger ? "{ printf ' '; sleep 2; }" : "printf ' '";
    const std::string command = "cd '" + lord_dir + "' && { " + keys + " | " + testing::Traced(strace) +
                                " './welkmo/welkmo' 1 > screen.txt 2>&1; } 2> /dev/null";
    return std::system(command.c_str());
  };
  // `last_day` is wtime.dat's, or "" for none (the first run ever).
  auto fresh_town = [&](const std::string& last_day) {
    testing::PutFile(Module("wplayer.dat"), residents);
    for (const char* file : {"wtime.dat", "wtime.daX", "wplayer.daX", "welkmo.daX"}) DeleteIfExists(Module(file));
    if (!last_day.empty()) testing::PutFile(Module("wtime.dat"), last_day);
    for (const char* file : {"MAIL7.DAT", "MAIL8.DAT", "ERROR.LOG"}) DeleteIfExists(Lord(file));
  };
  // The day as the other residents have it (the caller's own record also
  // takes the visit's changes).
  auto day_given = [&] {
    auto now = ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers);
    if (now.size() == before.size()) {
      now[1] = before[1];
      ApplyDailyChanges(now[1], 6);
    }
    return Compare(before, now, 6);
  };

  fresh_town("");
  ASSERT_EQ(visit("strace -f -qq -o '" + lord_dir + "trace.txt' -e trace=" + renames), 0);
  std::vector<std::string> calls;
  const std::vector<std::string> trace = ReadTextLines(Lord("trace.txt")).value_or(std::vector<std::string>{});
  for (const std::string& line : trace) {
    if (line.find("rename") != std::string::npos) calls.push_back(line);
  }
  size_t residents_rename = 0;
  for (size_t n = 0; n < calls.size(); ++n) {
    if (calls[n].find("wplayer.dat.~") != std::string::npos) residents_rename = n + 1;
  }
  ASSERT_GT(residents_rename, 1u) << "no rename of the resident file after the day key's";
  ASSERT_NE(calls[residents_rename - 2].find("wtime.dat.~"), std::string::npos) << calls[residents_rename - 2];

  // A failed rename of the resident file puts the old day file back, or
  // takes away the one the first run made.
  const struct {
    const char* action;
    std::string last_day;
  } cases[] = {{"error=EIO", "2021\r\n2000-01-01\r\n"}, {"error=EIO", ""}, {"signal=SIGKILL", "2021\r\n"}};
  for (size_t n = 1; n <= calls.size(); ++n) {
    for (const auto& [action_text, last_day] : cases) {
      const std::string action = action_text;
      SCOPED_TRACE("rename " + std::to_string(n) + " of " + std::to_string(calls.size()) + ", " + action +
                   ", day file \"" + last_day + "\": " + calls[n - 1]);
      fresh_town(last_day);
      visit("strace -f -qq -o /dev/null -e trace=" + renames + " -e inject=" + renames + ":" + action +
            ":when=" + std::to_string(n));
      EXPECT_EQ(visit("", action == "signal=SIGKILL"), 0);
      EXPECT_EQ(day_given(), DayGiven::kAll);
      EXPECT_EQ(ReadText(Lord("MAIL7.DAT")), MailBytes(Message::kThugs));
      for (const auto& entry : std::filesystem::directory_iterator(module_dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".j~"), std::string::npos) << entry.path();
      }
      EXPECT_TRUE(HasShape(ReadText(Module("wtime.dat")), "####\r\n####-##-##\r\n"));
    }
  }
}
#endif

}  // namespace
}  // namespace welk
