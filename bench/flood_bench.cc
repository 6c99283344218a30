// A flood of junk keys at the town's menus, through the real welkmo started
// as a BBS starts it: on standard I/O (pipes) and on a Telnet socket (the
// kit's own Telnet, DOOR32.SYS comm type 2). For each menu and stream it
// prints the keys sent, the CPU seconds the program used, the bytes it wrote
// to the caller and the wall time, and the median time of a second node's
// short visit (into the house and out again) while the flood runs, beside
// the same visit on a quiet system.
//
// The junk is what a menu keeps taking without leaving: at the house and
// additions menus keys they do not know (each one used to redraw the menu),
// on Main Street cursor and function keys (any other unknown key leaves).
//
// Usage: flood_bench [welkmo] [megabytes]; by default the welkmo built beside
// this program and 1 MB.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/floor.h"
#include "bench/lord_files.h"
#include "store/files.h"
#include "store/record_io.h"
#include "game/day_change.h"
#include "tests/store/support.h"

namespace {

namespace fs = std::filesystem;
using namespace welk;

// The socket's descriptor in the flooded program.
constexpr int kSocketFd = 3;
constexpr int kQuietVisits = 30;
// Fewer visits during a flood than this say more about the lock poll's
// 50 ms step at a start-up than about the flood.
constexpr size_t kFewestVisits = 5;

welk::LocalTime Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 12, 0, 0};
}

ResidentRecord Owner(int n) {
  ResidentRecord r;
  r.name = "Player " + std::to_string(n);
  r.owns_house = 1;
  r.house_type = 3;
  r.house_name = "House " + std::to_string(n);
  r.last_robbed = -1;
  r.last_stolen = -1;
  r.married_to = -1;
  r.host_level = 3;
  r.safe_gold = 5000;
  return r;
}

// LORD's directory with 150 players and the module in welkmo/; players 1
// and 2 own a house. Node 1 and node 2 have drop files of their own.
void SetUp(const std::string& lord, const std::string& welkmo) {
  const std::string module_dir = lord + "welkmo/";
  fs::create_directories(module_dir);
  fs::copy_file(welkmo, module_dir + "welkmo");
  bench::WriteLordFiles(lord, module_dir);
  ResidentRecord nobody;
  nobody.name = "`7Unknown";
  nobody.house_type = kNoHouse;
  nobody.house_name = "`7UNUSED";
  nobody.last_robbed = -1;
  nobody.last_stolen = -1;
  nobody.married_to = -1;
  std::vector<ResidentRecord> residents(kMaxPlayers, nobody);
  residents[1] = Owner(1);
  residents[2] = Owner(2);
  CreateRecordFile(module_dir + "wplayer.dat", residents);
  std::vector<HouseType> houses(kMaxHouseTypes);
  for (int n = 0; n < kMaxHouseTypes; ++n) {
    houses[n].name = "Type " + std::to_string(n);
    houses[n].cost = 1000 * (n + 1);
    houses[n].max_safe_gold = 100000;
    houses[n].max_safe_gems = 100;
    houses[n].available = 1;
    houses[n].for_unmarried = 1;
    houses[n].allows_garage = houses[n].allows_pool = houses[n].allows_garden = 1;
  }
  CreateRecordFile(module_dir + "houses.dat", houses);
  const LocalTime today = Today();
  WriteTextLines(module_dir + "wtime.dat", {DayKey(today), DateLine(today)});
  for (int node : {1, 2}) {
    const std::string n = std::to_string(node);
    const std::string drop = lord + "node" + n + "/";
    fs::create_directories(drop);
    WriteTextLines(lord + "node" + n + ".dat",
                   {"**Seth Able's Node Data System, for node " + n, "BBSTYPE DOOR32", "BBSDROP " + drop});
    WriteTextLines(lord + "info." + n, {n, "3", "RIP NO", "NO", "60", "Player " + n});
  }
}

// DOOR32.SYS for `node`: comm type 0 (standard I/O) or 2 with the socket.
void WriteDoor32(const std::string& lord, int node, bool socket) {
  const std::string n = std::to_string(node);
  WriteTextLines(lord + "node" + n + "/door32.sys",
                 {socket ? "2" : "0", socket ? std::to_string(kSocketFd) : "-1", "38400", "Bench BBS", n,
                  "Player " + n, "Player " + n, "100", "60", "1", n});
}

struct Ran {
  double cpu_seconds = 0;
  double wall_seconds = 0;
  int exit_code = -1;
};

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts welkmo for `node` in `lord` with the given descriptors as stdin,
// stdout and (for a socket visit) descriptor kSocketFd; stderr is dropped.
pid_t Start(const std::string& lord, int node, int in, int out, int socket = -1) {
  const std::string program = lord + "welkmo/welkmo";
  const std::string argument = std::to_string(node);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(in >= 0 ? in : null, 0);
    ::dup2(out >= 0 ? out : null, 1);
    ::dup2(null, 2);
    if (socket >= 0) ::dup2(socket, kSocketFd);
    if (::chdir(lord.c_str()) != 0) ::_exit(126);
    ::execl(program.c_str(), "welkmo", argument.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

Ran Finish(pid_t child, std::chrono::steady_clock::time_point start) {
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  Ran ran;
  ran.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ran.cpu_seconds = CpuSeconds(usage);
  ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return ran;
}

// Node 2's short visit: past the version screen into the house, out again
// and back to LORD. Milliseconds.
double ShortVisit(const std::string& lord, const std::string& keys_file) {
  const auto start = std::chrono::steady_clock::now();
  const int keys = ::open(keys_file.c_str(), O_RDONLY);
  const pid_t child = Start(lord, 2, keys, -1);
  ::close(keys);
  const Ran ran = Finish(child, start);
  if (ran.exit_code != 0) std::fprintf(stderr, "flood_bench: node 2's visit ended with %d\n", ran.exit_code);
  return ran.wall_seconds * 1000;
}

struct Menu {
  const char* name;
  std::string way_in;  // from the start of the visit
  std::string junk;    // the keys the flood is drawn from
  size_t key_length;   // bytes per junk key
  std::string way_out;
};

std::string Flood(const Menu& menu, size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::string flood = menu.way_in;
  const size_t keys = menu.junk.size() / menu.key_length;
  while (flood.size() < menu.way_in.size() + bytes) {
    flood += menu.junk.substr(random() % keys * menu.key_length, menu.key_length);
  }
  return flood + menu.way_out;
}

// Writes all of `bytes` to `fd`, then closes it.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  ::close(fd);
}

// Counts what `fd` delivers until it ends.
void CountAll(int fd, std::atomic<size_t>* count) {
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    *count += static_cast<size_t>(got);
  }
}

// A connected loopback TCP pair: the caller's end and the door's end.
bool LoopbackPair(int* caller, int* door) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  *caller = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(*caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  *door = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  return *door >= 0;
}

struct Figures {
  Ran ran;
  size_t written = 0;
  std::vector<double> visits;
};

// Floods node 1 through `socket` or pipes while node 2 visits again and
// again.
Figures RunFlood(const std::string& lord, const std::string& flood, bool socket, const std::string& visit_keys) {
  WriteDoor32(lord, 1, socket);
  int to_door = -1;
  int from_door = -1;
  pid_t child = -1;
  const auto start = std::chrono::steady_clock::now();
  if (socket) {
    int door = -1;
    if (!LoopbackPair(&to_door, &door)) std::abort();
    from_door = ::dup(to_door);
    child = Start(lord, 1, -1, -1, door);
    ::close(door);
  } else {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    child = Start(lord, 1, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    to_door = in[1];
    from_door = out[0];
  }
  std::atomic<size_t> written{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    CountAll(from_door, &written);
    done = true;
  });
  std::thread writer([&] {
    if (socket) {
      size_t sent = 0;
      while (sent < flood.size()) {
        const ssize_t put = ::send(to_door, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<size_t>(put);
      }
      ::shutdown(to_door, SHUT_WR);
    } else {
      WriteAll(to_door, flood);
    }
  });
  Figures figures;
  while (!done) figures.visits.push_back(ShortVisit(lord, visit_keys));
  writer.join();
  reader.join();
  figures.ran = Finish(child, start);
  figures.written = written;
  ::close(from_door);
  if (socket) ::close(to_door);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string welkmo = argc > 1 ? fs::absolute(argv[1]).string() : (bin / "welkmo").string();
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 1.0;
  if (::access(welkmo.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "flood_bench: build welkmo first (or name one)\n");
    return 1;
  }
  testing::TempDir lord_dir;
  const std::string lord = lord_dir.dir();
  SetUp(lord, welkmo);
  const std::string visit_keys = lord + "visit-keys";
  testing::PutFile(visit_keys, " yr r");
  WriteDoor32(lord, 2, false);

  std::vector<double> quiet;
  for (int i = 0; i < kQuietVisits; ++i) quiet.push_back(ShortVisit(lord, visit_keys));
  std::printf("node 2's short visit, quiet: %.2f ms median of %d\n", bench::Median(quiet), kQuietVisits);

  std::string house_junk;
  for (char c = ' '; c < 127; ++c) {
    if (std::string("ACDEGLRTWacdeglrtw").find(c) == std::string::npos) house_junk += c;
  }
  house_junk += '\r';
  std::string additions_junk;
  for (char c = ' '; c < 127; ++c) {
    if (std::string("12345678PpRr").find(c) == std::string::npos) additions_junk += c;
  }
  // Up, Down, Right, Left, F1 and F2: three bytes each.
  const std::vector<Menu> menus = {
      {"house menu", " y", house_junk, 1, "r r"},
      {"additions menu", " ya", additions_junk, 1, "rr r"},
      {"Main Street, cursor keys", " ", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOP\x1bOQ", 3, "r"},
  };
  const auto bytes = static_cast<size_t>(megabytes * 1024 * 1024);
  for (const Menu& menu : menus) {
    const std::string flood = Flood(menu, bytes, 7);
    for (const bool socket : {false, true}) {
      const Figures f = RunFlood(lord, flood, socket, visit_keys);
      std::printf("%s, %s, %zu bytes of junk: %.2f s CPU, %.2f s wall, %zu bytes written (exit %d); ",
                  menu.name, socket ? "Telnet" : "stdio", bytes, f.ran.cpu_seconds, f.ran.wall_seconds,
                  f.written, f.ran.exit_code);
      if (f.visits.size() < kFewestVisits) {
        std::printf("node 2's visit meanwhile: only %zu, the flood was too short to measure it\n",
                    f.visits.size());
      } else {
        std::printf("node 2's visit meanwhile: %.2f ms median of %zu\n", bench::Median(f.visits),
                    f.visits.size());
      }
    }
  }
  return 0;
}
