// A scripted visit of the kit's test door through stdio, as a BBS runs it:
// prints the write system calls per key read (the aim is one: a whole
// screen in one write), the bytes a screen costs and the key round trip.
// Needs kit_test_door built beside this program.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kScreens = 200;

double Seconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Reads from `fd` into `seen` until it has grown to `size` bytes.
bool ReadTo(int fd, std::string* seen, size_t size) {
  char buffer[8192];
  while (seen->size() < size) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

}  // namespace

int main() {
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string door = (bin / "kit_test_door").string();
  if (access(door.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "kit_bench: build kit_test_door first (%s)\n", door.c_str());
    return 1;
  }
  char pattern[] = "/tmp/welk-kit-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::ofstream(dir + "/node1.dat") << "BBSTYPE DOOR32\r\nBBSDROP " << dir << "\r\n";
  std::ofstream(dir + "/door32.sys") << "0\r\n-1\r\n38400\r\nBench\r\n1\r\nA B\r\nAB\r\n1\r\n60\r\n1\r\n1\r\n";

  int to_door[2], from_door[2], door_errors[2];
  if (pipe(to_door) != 0 || pipe(from_door) != 0 || pipe(door_errors) != 0) return 1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(to_door[0], STDIN_FILENO);
    dup2(from_door[1], STDOUT_FILENO);
    dup2(door_errors[1], STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(door.c_str(), door.c_str(), "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_door[0]);
  close(from_door[1]);
  close(door_errors[1]);

  std::string seen;
  if (!ReadTo(from_door[0], &seen, 1)) return 1;
  usleep(100000);  // the first screen is whole before it is measured
  struct pollfd ready {from_door[0], POLLIN, 0};
  while (poll(&ready, 1, 0) > 0 && ReadTo(from_door[0], &seen, seen.size() + 1)) {
  }
  const size_t screen_bytes = seen.size();
  const double start = Seconds();
  for (int i = 0; i < kScreens; ++i) {
    if (write(to_door[1], "s", 1) != 1 || !ReadTo(from_door[0], &seen, screen_bytes * (i + 2))) return 1;
  }
  const double elapsed = Seconds() - start;
  if (write(to_door[1], "q", 1) != 1) return 1;
  close(to_door[1]);
  std::string report;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(door_errors[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(got));
  int status = 0;
  waitpid(child, &status, 0);
  std::filesystem::remove_all(dir);

  long keys = 0;
  long writes = 0;
  const size_t at = report.find("keys=");
  if (at == std::string::npos || std::sscanf(report.c_str() + at, "keys=%ld writes=%ld", &keys, &writes) != 2) {
    std::fprintf(stderr, "kit_bench: no report from the door: %s\n", report.c_str());
    return 1;
  }
  std::printf("kit stdio visit: %d screens, %ld keys read, %ld write calls\n", kScreens, keys, writes);
  std::printf("write calls per key read: %.3f\n", static_cast<double>(writes) / static_cast<double>(keys));
  std::printf("bytes per screen: %zu\n", screen_bytes);
  std::printf("key round trip: %.1f us\n", elapsed / kScreens * 1e6);
  return 0;
}
