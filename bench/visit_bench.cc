// Whole visits of the real welkmo on a LORD directory of 150 players, as
// LORD starts it (stdio, one key for the version screen's pause, then the
// end of input), each figure beside
// its floor:
//  - a same-day visit to the first screen and out, against a bare process
//    that reads the same four data files (cat), run in turns (goal: within
//    2x); also in a directory on a network share when WELK_BENCH_SHARE
//    names one (sshfs, NFS or SMB), against cat there;
//  - a new day's visit with 149 thug mails over a same-day visit, against
//    a minimal program doing the day change's file work: the day key
//    replaced, wplayer.dat read once and replaced, and per mail the lock
//    created, the message appended and the lock deleted (goal: within 5 ms),
//    once with new mail files and once appending to existing ones. The
//    bench checks that the day changed and the 149 mails were written.
//    Over a share the visit is also set against the fewest calls that its
//    file work needs: the node, drop, info and time files read, and the six
//    locked reads of the start (welkmo.dat, player.dat, wplayer.dat,
//    houses.dat, wtime.dat, the caller's wplayer.dat record again), each a
//    lock created with its holder's line, the file opened, read and closed,
//    the lock deleted. That floor runs as this program started again with
//    --locked-reads, so it pays a process start as the visit and cat do.
// Needs welkmo built beside this program.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/lord_files.h"
#include "store/files.h"
#include "store/record_io.h"
#include "game/day_change.h"
#include "tests/store/support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 60;

using welk::bench::Median;

double Millis(const std::function<void()>& op) { return welk::bench::Micros(op) / 1000.0; }

// Runs `argv` in `dir` with stdin from `input`, stdout and stderr on
// /dev/null.
int RunProcess(const std::string& dir, const std::vector<std::string>& argv,
               const std::string& input = "/dev/null", const std::string& output = "/dev/null") {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int fd : {1, 2}) ::dup2(null, fd);
    ::dup2(::open(input.c_str(), O_RDONLY), 0);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

welk::LocalTime Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 12, 0, 0};
}

// The day change's file work with the fewest system calls.
void MinimalDayChange(const std::string& module_dir) {
  welk::bench::MinimalReplace(module_dir + "wtime.dat", "2060\r\n2026-12-22\r\n");
  const std::string residents = welk::testing::FileBytes(module_dir + "wplayer.dat");
  welk::bench::MinimalReplace(module_dir + "wplayer.dat", residents);
  std::string message;
  for (const std::string& line : welk::MessageLines(welk::Message::kThugs)) message += line + "\r\n";
  for (int n = 0; n < welk::kMaxPlayers; ++n) {
    const std::string mail = "MAIL" + std::to_string(n) + ".DAT";
    const std::string lock = "MAIL" + std::to_string(n) + ".DAX";
    ::close(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
    const int fd = ::open(mail.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    (void)!::write(fd, message.data(), message.size());
    ::close(fd);
    ::unlink(lock.c_str());
  }
}

// A same-day visit's file work with the fewest calls, in the LORD directory
// `dir` (the current one) with the module in `module_dir`.
void MinimalLockedReads(const std::string& module_dir) {
  const auto read_file = [](const std::string& path) {
    char bytes[65536];
    const int fd = ::open(path.c_str(), O_RDONLY);
    (void)!::read(fd, bytes, sizeof bytes);
    ::close(fd);
  };
  for (const char* file : {"node1.dat", "door32.sys", "info.1"}) read_file(file);
  const std::string line = "host=bench pid=" + std::to_string(::getpid()) + " start=0 hold=1\r\n";
  for (const std::string& file : {module_dir + "welkmo.dat", std::string("player.dat"), module_dir + "wplayer.dat",
                                  module_dir + "houses.dat", module_dir + "wtime.dat", module_dir + "wplayer.dat"}) {
    std::string lock = file;
    lock.back() = 'X';
    const int held = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0660);
    (void)!::write(held, line.data(), line.size());
    ::close(held);
    read_file(file);
    ::unlink(lock.c_str());
  }
  read_file("time.dat");
}

void DeleteMails() {
  for (int n = 0; n < welk::kMaxPlayers; ++n) ::unlink(("MAIL" + std::to_string(n) + ".DAT").c_str());
}

// LORD's directory of the benchmark in `dir` (ending with the separator),
// with the module in its "welkmo" directory and the caller on stdio.
// Returns the module directory.
std::string MakeLord(const fs::path& bin, const std::string& dir) {
  using namespace welk;
  const std::string module_dir = dir + "welkmo/";
  fs::create_directories(module_dir);
  fs::copy_file(bin / "welkmo", module_dir + "welkmo", fs::copy_options::overwrite_existing);
  bench::WriteLordFiles(dir, module_dir);
  WriteTextLines(dir + "info.1", {"7", "3", "RIP NO", "NO", "60", "Player 7"});
  // The caller on standard input and output, as a BBS starts a native door.
  WriteTextLines(dir + "node1.dat", {"**Seth Able's Node Data System, for node 1", "BBSTYPE DOOR32", "BBSDROP " + dir});
  WriteTextLines(dir + "door32.sys", {"0", "-1", "38400", "Bench BBS", "1", "Player 7", "Player 7", "100", "60", "1", "1"});
  ResidentRecord outgrown;
  outgrown.name = "`7Unknown";
  outgrown.house_type = kNoHouse;
  outgrown.married_to = -1;
  outgrown.host_level = 12;  // the thugs call on every resident
  outgrown.bank_gold = 1000;
  CreateRecordFile(module_dir + "wplayer.dat", std::vector<ResidentRecord>(kMaxPlayers, outgrown));
  CreateRecordFile(module_dir + "houses.dat", std::vector<HouseType>(kMaxHouseTypes));
  const LocalTime today = Today();
  WriteTextLines(module_dir + "wtime.dat", {DayKey(today), DateLine(today)});
  testing::PutFile(dir + "one-key", "\r");
  return module_dir;
}

struct VisitFigures {
  double visit = 0;         // ms, median
  double cat = 0;           // the four data files read by cat
  double locked_reads = 0;  // MinimalLockedReads as a process of its own
};

// The median same-day visit in `dir` (a LORD directory MakeLord made) and
// its floors, taken in turns; nullopt, after saying why, when the visit does
// not reach Main Street.
std::optional<VisitFigures> SameDayVisits(const std::string& dir, const std::string& module_dir) {
  const std::vector<std::string> visit = {module_dir + "welkmo", "1"};
  RunProcess(dir, visit, dir + "one-key", dir + "screen.txt");
  if (welk::testing::FileBytes(dir + "screen.txt").find("Where do you wish to go") == std::string::npos) {
    std::fprintf(stderr, "visit_bench: the visit did not reach Main Street:\n%s\n",
                 welk::testing::FileBytes(dir + "screen.txt").c_str());
    return std::nullopt;
  }
  const std::vector<std::string> cat = {"/bin/cat", "player.dat", module_dir + "welkmo.dat",
                                        module_dir + "wplayer.dat", module_dir + "houses.dat"};
  const std::vector<std::string> locked_reads = {fs::read_symlink("/proc/self/exe").string(), "--locked-reads",
                                                 module_dir};
  std::vector<double> visits;
  std::vector<double> cats;
  std::vector<double> floors;
  for (int run = 0; run < kRuns; ++run) {
    visits.push_back(Millis([&] { RunProcess(dir, visit, dir + "one-key"); }));
    cats.push_back(Millis([&] { RunProcess(dir, cat); }));
    floors.push_back(Millis([&] { RunProcess(dir, locked_reads); }));
  }
  return VisitFigures{Median(visits), Median(cats), Median(floors)};
}

int CountMails(const std::string& dir) {
  int mails = 0;
  for (int n = 0; n < welk::kMaxPlayers; ++n) mails += fs::exists(dir + "MAIL" + std::to_string(n) + ".DAT");
  return mails;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace welk;
  if (argc == 3 && std::string(argv[1]) == "--locked-reads") {
    MinimalLockedReads(argv[2]);
    return 0;
  }
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  if (::access((bin / "welkmo").c_str(), X_OK) != 0) {
    std::fprintf(stderr, "visit_bench: build welkmo first\n");
    return 1;
  }
  testing::TempDir lord;
  testing::ChangeDir in_lord(lord.dir());
  const std::string here = lord.dir() + "/";
  const std::string module_dir = MakeLord(bin, here);
  const auto local = SameDayVisits(here, module_dir);
  if (!local) return 1;
  std::printf("same-day visit: %.3f ms median (floor: cat of the four files %.3f ms, %.2fx; goal 2x)\n",
              local->visit, local->cat, local->visit / local->cat);

  // A share (a directory on sshfs, NFS or SMB) given in WELK_BENCH_SHARE:
  // the same visit there against a bare read there.
  if (const char* share = std::getenv("WELK_BENCH_SHARE"); share != nullptr && *share != '\0') {
    const std::string there = WithSeparator(share) + "visit-bench-" + std::to_string(::getpid()) + "/";
    const std::string shared_module = MakeLord(bin, there);
    const auto shared = SameDayVisits(there, shared_module);
    fs::remove_all(there);
    if (!shared) return 1;
    std::printf("same-day visit over the share %s: %.3f ms median (floor: cat of the four files there %.3f ms, "
                "%.2fx; goal 2x)\n",
                share, shared->visit, shared->cat, shared->visit / shared->cat);
    std::printf("  its file work with the fewest calls there (6 locked reads, 4 other files): %.3f ms "
                "(the visit %.2fx of it, it %.2fx of cat)\n",
                shared->locked_reads, shared->visit / shared->locked_reads, shared->locked_reads / shared->cat);
  }

  const std::vector<std::string> visit = {module_dir + "welkmo", "1"};
  const std::string key = here + "one-key";
  const LocalTime today = Today();
  const std::vector<std::string> same_day = {DayKey(today), DateLine(today)};
  for (const bool fresh_mail : {true, false}) {
    std::vector<double> new_days;
    std::vector<double> same_days;
    std::vector<double> floors;
    int mails = -1;
    for (int run = 0; run < kRuns / 2; ++run) {
      if (fresh_mail) DeleteMails();
      // Yesterday's date: a new day by its date line, as the day change judges.
      LocalTime yesterday = today;
      const std::time_t day_before = std::time(nullptr) - 24 * 3600;
      std::tm local_day{};
      localtime_r(&day_before, &local_day);
      yesterday = {local_day.tm_year + 1900, local_day.tm_mon + 1, local_day.tm_mday, 12, 0, 0};
      WriteTextLines(module_dir + "wtime.dat", {DayKey(yesterday), DateLine(yesterday)});
      new_days.push_back(Millis([&] { RunProcess(lord.dir(), visit, key); }));
      if (run == 0) mails = CountMails(here);
      if (ReadTextLines(module_dir + "wtime.dat") != std::optional<std::vector<std::string>>(same_day)) {
        std::fprintf(stderr, "visit_bench: the new day's visit made no day change\n");
        return 1;
      }
      same_days.push_back(Millis([&] { RunProcess(lord.dir(), visit, key); }));
      if (fresh_mail) DeleteMails();
      floors.push_back(Millis([&] { MinimalDayChange(module_dir); }));
    }
    // Every resident but the caller, whose level (3) is taken from LORD's
    // record before the walk, has outgrown the town.
    if (fresh_mail && mails != kMaxPlayers - 1) {
      std::fprintf(stderr, "visit_bench: the day change wrote %d of the %d thug mails\n", mails, kMaxPlayers - 1);
      return 1;
    }
    const double over = Median(new_days) - Median(same_days);
    std::printf("day change with 149 thug mails (%s mail files): %.3f ms over a same-day visit "
                "(floor %.3f ms, %.2fx; goal 5 ms)\n",
                fresh_mail ? "new" : "existing", over, Median(floors), over / Median(floors));
    WriteTextLines(module_dir + "wtime.dat", same_day);
  }
  return 0;
}
