// One locked read-modify-write of a resident record: the time it takes alone
// and the throughput with several node processes contending for the lock.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "common/record_io.h"
#include "tests/common/support.h"

namespace {

using Clock = std::chrono::steady_clock;
using welk::ResidentRecord;

constexpr int kRecord = 7;

void AddOne(welk::Env& env, const std::string& file) {
  welk::UpdateRecord<ResidentRecord>(env, file, kRecord, true,
                                     [](ResidentRecord& r) { ++r.safe_gold; });
}

double MedianMicros(const std::string& file, int ops) {
  welk::testing::SleepingEnv env;
  std::vector<double> micros;
  micros.reserve(ops);
  for (int i = 0; i < ops; ++i) {
    auto start = Clock::now();
    AddOne(env, file);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(micros.begin(), micros.begin() + ops / 2, micros.end());
  return micros[ops / 2];
}

// Runs `processes` children doing `ops` updates each; returns the seconds
// until the last one ended, or a negative value when a child failed.
double Contend(const std::string& file, int processes, int ops) {
  auto start = Clock::now();
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      int status = 0;
      try {
        welk::testing::SleepingEnv env;
        for (int i = 0; i < ops; ++i) AddOne(env, file);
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
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return failed ? -1 : seconds;
}

}  // namespace

int main() {
  welk::testing::TempDir tmp;
  const std::string file = tmp / "wplayer.dat";
  welk::CreateRecordFile(file, std::vector<ResidentRecord>(welk::kMaxPlayers));

  constexpr int kSoloOps = 2000;
  double median = MedianMicros(file, kSoloOps);
  std::printf("uncontended locked update: %.1f us median over %d ops\n", median, kSoloOps);

  constexpr int kProcesses = 8;
  constexpr int kOpsEach = 3000;
  int before = welk::ReadRecord<ResidentRecord>(file, kRecord).safe_gold;
  double seconds = Contend(file, kProcesses, kOpsEach);
  int after = welk::ReadRecord<ResidentRecord>(file, kRecord).safe_gold;
  int expected = before + kProcesses * kOpsEach;
  if (seconds < 0) {
    std::printf("contended run: a process failed\n");
  } else {
    std::printf("%d contending processes: %.0f updates/s overall (%d updates in %.2f s)\n",
                kProcesses, kProcesses * kOpsEach / seconds, kProcesses * kOpsEach, seconds);
  }
  std::printf("lost updates: %d (final %d, expected %d)\n", expected - after, after, expected);

  // A lock name never exists, so each lock looks through the whole directory
  // for another case of it: LORD's directory holds a mail file per player.
  constexpr int kLordFiles = 400;
  for (int i = 0; i < kLordFiles; ++i) welk::testing::PutFile(tmp / ("MAIL" + std::to_string(i) + ".DAT"), "");
  median = MedianMicros(file, kSoloOps);
  std::printf("uncontended locked update beside %d other files: %.1f us median\n", kLordFiles, median);
  return 0;
}
