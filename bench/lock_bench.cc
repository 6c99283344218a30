// One locked read-modify-write of a resident record: alone, beside 10 and
// beside 1,000 other files (LORD's directory holds a mail file per player),
// and with 8 node processes contending for the lock. Each figure is printed
// beside its floor: a minimal program doing the same system calls (create
// the lock exclusively, open, read, write, close, delete the lock), measured
// in turns with it so both see the same load of the machine; and beside the
// floor that also writes a holder's line into its lock, the least that
// naming the holder costs. Also the exit's
// store of welkmo.dat, in place against a flushed replacement.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "store/record_io.h"
#include "tests/store/support.h"

namespace {

using Clock = std::chrono::steady_clock;
using welk::ResidentRecord;
using welk::bench::Median;
using welk::bench::Micros;

constexpr int kRecord = 7;
constexpr int kSoloOps = 4000;
constexpr int kProcesses = 8;
constexpr int kOpsEach = 3000;
constexpr int kContendedRounds = 3;

void AddOne(welk::Env& env, const std::string& file) {
  welk::UpdateRecord<ResidentRecord>(env, file, kRecord, true,
                                     [](ResidentRecord& r) { ++r.safe_gold; });
}

// A holder's line as long as the program's locks hold.
constexpr char kHolderLine[] =
    "host=bbs pid=123456 start=12345678 hold=12 journal=wplayer.dat.j~bbs-123456-12\r\n";

// The same update with the fewest system calls: the lock's exclusive create
// (polled every 50 ms while held), one open, read, write, close, unlink.
// With `line`, the lock is written a holder's line after its create: what
// naming the holder costs at the least.
void MinimalAddOne(const std::string& file, const std::string& lock, bool line = false) {
  int held;
  while ((held = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666)) < 0) ::usleep(50000);
  if (line) (void)!::write(held, kHolderLine, sizeof kHolderLine - 1);
  ::close(held);
  const int fd = ::open(file.c_str(), O_RDWR);
  uint8_t bytes[ResidentRecord::kSize];
  const off_t at = static_cast<off_t>(kRecord) * ResidentRecord::kSize;
  if (::pread(fd, bytes, sizeof bytes, at) == static_cast<ssize_t>(sizeof bytes)) {
    ResidentRecord r = welk::DecodeResident(bytes);
    ++r.safe_gold;
    const auto image = welk::Encode(r);
    (void)!::pwrite(fd, image.data(), image.size(), at);
  }
  ::close(fd);
  ::unlink(lock.c_str());
}

struct Pair {
  double ours;
  double floor;
  double floor_named;  // the floor writing a holder's line into its lock
};

// Medians of the update and of its floors, taken in turns.
Pair SoloMedians(const std::string& file) {
  welk::testing::SleepingEnv env;
  const std::string lock = welk::LockName(file);
  std::vector<double> ours;
  std::vector<double> floor;
  std::vector<double> floor_named;
  for (int i = 0; i < kSoloOps; ++i) {
    ours.push_back(Micros([&] { AddOne(env, file); }));
    floor.push_back(Micros([&] { MinimalAddOne(file, lock); }));
    floor_named.push_back(Micros([&] { MinimalAddOne(file, lock, true); }));
  }
  return {Median(ours), Median(floor), Median(floor_named)};
}

// Runs `processes` children doing `ops` updates each; the seconds until the
// last one ended, or a negative value when a child failed.
double Contend(int processes, int ops, const std::function<void()>& update) {
  const auto start = Clock::now();
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      int status = 0;
      try {
        for (int i = 0; i < ops; ++i) update();
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  bool failed = false;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return failed ? -1 : seconds;
}

void PrintSolo(const char* where, const Pair& p) {
  std::printf("uncontended locked update %s: %.1f us median (floor %.1f us, %.2fx; goal 50 us)\n",
              where, p.ours, p.floor, p.ours / p.floor);
  std::printf("  floor writing a holder's line into its lock: %.1f us (ours %.2fx of it, it %.2fx of the floor)\n",
              p.floor_named, p.ours / p.floor_named, p.floor_named / p.floor);
}

}  // namespace

int main() {
  welk::testing::TempDir small;
  welk::testing::TempDir large;
  for (const auto* dir : {&small, &large}) {
    welk::CreateRecordFile(*dir / "wplayer.dat", std::vector<ResidentRecord>(welk::kMaxPlayers));
  }
  for (int i = 0; i < 9; ++i) welk::testing::PutFile(small / ("MAIL" + std::to_string(i) + ".DAT"), "");
  for (int i = 0; i < 999; ++i) welk::testing::PutFile(large / ("MAIL" + std::to_string(i) + ".DAT"), "");

  const Pair in_small = SoloMedians(small / "wplayer.dat");
  const Pair in_large = SoloMedians(large / "wplayer.dat");
  PrintSolo("beside 10 files", in_small);
  PrintSolo("beside 1,000 files", in_large);
  std::printf("cost beside 1,000 files over beside 10: %.2fx (floor %.2fx; goal: the same)\n",
              in_large.ours / in_small.ours, in_large.floor / in_small.floor);

  // The exit's store of welkmo.dat on every visit: in place, as chosen, or
  // as a flushed new file renamed over it.
  const std::string config = small / "welkmo.dat";
  welk::CreateRecordFile(config, std::vector<welk::ConfigRecord>(1));
  const std::vector<uint8_t> image(welk::ConfigRecord::kSize, 0);
  std::vector<double> in_place;
  std::vector<double> replaced;
  for (int i = 0; i < 200; ++i) {
    in_place.push_back(Micros([&] { welk::WriteRawRecord(config, welk::ConfigRecord::kSize, 0, image.data()); }));
    replaced.push_back(Micros([&] { welk::CreateRawFile(config, image); }));
  }
  std::printf("the exit's store of welkmo.dat: %.1f us in place, %.1f us as a flushed new file renamed over it\n",
              Median(in_place), Median(replaced));

  // In turns, three rounds: the medians of each. One env a node, as a
  // node's run has: each child has its own copy.
  const std::string file = small / "wplayer.dat";
  const std::string lock = welk::LockName(file);
  welk::testing::SleepingEnv node_env;
  std::vector<double> ours;
  std::vector<double> floor;
  std::vector<double> floor_named;
  int lost = 0;
  const int total = kProcesses * kOpsEach;
  for (int round = 0; round < kContendedRounds; ++round) {
    const int before = welk::ReadRecord<ResidentRecord>(file, kRecord).safe_gold;
    ours.push_back(Contend(kProcesses, kOpsEach, [&] { AddOne(node_env, file); }));
    lost += before + total - welk::ReadRecord<ResidentRecord>(file, kRecord).safe_gold;
    floor.push_back(Contend(kProcesses, kOpsEach, [&] { MinimalAddOne(file, lock); }));
    floor_named.push_back(Contend(kProcesses, kOpsEach, [&] { MinimalAddOne(file, lock, true); }));
  }
  for (const auto* seconds : {&ours, &floor, &floor_named}) {
    if (*std::min_element(seconds->begin(), seconds->end()) < 0) {
      std::printf("contended run: a process failed\n");
      return 1;
    }
  }
  const double rate = total / Median(ours);
  const double floor_rate = total / Median(floor);
  std::printf("%d contending processes: %.0f updates/s (floor %.0f updates/s, %.2fx; writing a holder's line %.0f)\n",
              kProcesses, rate, floor_rate, rate / floor_rate, total / Median(floor_named));
  std::printf("lost updates: %d of %d (goal 0)\n", lost, kContendedRounds * total);
  return 0;
}
