// soak: many nodes of the real welkmo on one LORD directory, with faults.
//
//   soak [--nodes N] [--visits V] [--days D] [--seed S] [--telnet-share P]
//        [--fault-share P] [--walk all|shift] [--keep DIR] [--share-as PATH]
//        [--quiet]
//
// Builds a LORD directory of 150 players (married couples sharing houses,
// gold and gems in safes and banks) with welkmo copied into its module
// directory, then plays D days. Each day starts with a burst of N visits
// at once on a new day, some killed within milliseconds, and checks that the
// day change reached every resident once or none; then N nodes each play
// V / D visits, every visit a seeded random walk of keys (menu letters,
// garbage bytes, long lines, arrow keys) through stdio or, for a share of
// them, through the Telnet launcher. Before each day's visits LORD's side
// divorces some couples and marries some former couples again (player.dat's
// married_to), so the forced sales of the house check run among the
// visits. A share of the visits ends badly at a
// random moment, most within a few milliseconds of a key: end of input,
// SIGHUP, SIGTERM or SIGKILL (no write-back at all). After each day, with no
// node running, it checks the files:
//  - every data file is a whole number of records, every string's length
//    byte fits its field, no counter is outside its range, no safe, bank,
//    kids or gems below 0;
//  - the two copies of a couple's shared house agree;
//  - gold and gems are never created: with --walk shift (the default, keys
//    of the house and the bank only) the total over all players (a house's
//    safe counted once, also while a divorced couple's two copies wait for
//    their forced sales) never grows beyond the day's interest and the half
//    prices the forced sales paid, and it is exact when no node was killed;
//  - every mail file holds whole messages of the catalogue;
//  - ERROR.LOG stays empty, and every visit that was not killed exited with
//    code 0 in time.
// At the end a visit by every player must start and end normally, leaving
// no lock behind. Prints what it did and the longest lock hold it saw;
// exits 1 on any violation (2 on a usage error). The same seed plays the
// same keys and faults.
//
// With --share-as PATH (and --keep DIR) the nodes run on two machines: PATH
// is DIR as another machine sees it (a network file system's mount of DIR).
// The even nodes run from PATH in a UTS namespace named soak-a, the odd ones
// from DIR in one named soak-b, so each side's locks name another host.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/file_io.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "store/mail.h"
#include "store/record_io.h"
#include "store/records.h"
#include "config/config_tool.h"
#include "game/day_change.h"
#include "game/house_status.h"
#include "helpers/memenv/memenv.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using welk::HostPlayer;
using welk::kMaxPlayers;
using welk::ResidentRecord;

constexpr int kMaxHouseLevel = 6;
constexpr int kHungSeconds = 30;  // a visit not ended this long after its last input hangs
constexpr int kTelnetNodeBase = 100;

struct Options {
  int nodes = 8;
  int visits = 40;  // per node, over all days
  int days = 2;
  uint32_t seed = 1;
  double telnet_share = 0.25;
  double fault_share = 0.4;
  bool shift_only = true;
  std::string keep;  // play in this directory and keep it
  std::string share_as;  // the same directory on the other machine
  bool quiet = false;
};

std::vector<std::string> g_violations;

void Violation(const std::string& what) {
  if (g_violations.size() < 50) std::printf("VIOLATION: %s\n", what.c_str());
  g_violations.push_back(what);
}

// ---- The LORD directory ----

struct World {
  std::string lord;    // ends with '/'
  std::string module;  // ends with '/'
  std::string welkmo;
  std::string launcher;
  std::string share_lord;  // LORD's directory as machine A sees it; "" for one machine
};

// Machine A (the share's side) runs the even nodes when there are two.
bool OnMachineA(const World& w, int node) { return !w.share_lord.empty() && node % 2 == 0; }

// In a node's child before exec: the node's machine (its host name) and
// LORD's directory as that machine sees it. Returns the program to run.
std::string EnterNodesMachine(const World& w, int node) {
  const bool a = OnMachineA(w, node);
  if (!w.share_lord.empty()) {
    const char* host = a ? "soak-a" : "soak-b";
    if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(host, std::strlen(host)) != 0) ::_exit(125);
  }
  if (::chdir((a ? w.share_lord : w.lord).c_str()) != 0) ::_exit(126);
  return a ? w.share_lord + w.welkmo.substr(w.lord.size()) : w.welkmo;
}

std::string Lord(const World& w, const std::string& name) { return w.lord + name; }
std::string Module(const World& w, const std::string& name) { return w.module + name; }

// 150 players; 2k and 2k+1 for k < 20 are married and share a house.
void MakeWorld(World& w, std::mt19937& rng) {
  fs::create_directories(w.module);
  fs::copy_file(w.welkmo, Module(w, "welkmo"), fs::copy_options::overwrite_existing);
  w.welkmo = Module(w, "welkmo");
  std::uniform_int_distribution<int> gold(0, 50000);
  std::uniform_int_distribution<int> gems(0, 40);
  std::uniform_int_distribution<int> level(1, 12);
  std::vector<HostPlayer> players(kMaxPlayers);
  std::vector<ResidentRecord> residents(kMaxPlayers);
  for (int n = 0; n < kMaxPlayers; ++n) {
    HostPlayer& p = players[n];
    p.name = "Player " + std::to_string(n);
    p.level = static_cast<int16_t>(level(rng));
    p.gold = gold(rng);
    p.bank = gold(rng);
    p.gems = static_cast<int16_t>(gems(rng));
    p.kids = static_cast<int16_t>(n % 3);
    p.hit_max = p.hit_points = 50;
    p.strength = p.defense = p.charm = 10;
    p.forest_fights = 15;
    p.player_fights = 3;
    p.sex = n % 2 == 1 ? welk::kHostYes : 0;
    p.married_to = n < 40 ? static_cast<int16_t>(n ^ 1) : -1;
    ResidentRecord& r = residents[n];
    r.name = p.name;
    r.host_level = p.level;
    r.married_to = p.married_to;
    r.last_robbed = r.last_stolen = -1;
    r.bank_gold = gold(rng);
    r.house_type = welk::kNoHouse;
    r.house_name = "`7UNUSED";
    if (n < 80) {
      r.owns_house = 1;
      r.house_type = static_cast<int16_t>(n % 3);
      r.house_name = "House of " + std::to_string(n & ~1);
      r.safe_gold = gold(rng);
      r.safe_gems = static_cast<int16_t>(gems(rng));
      r.has_garage = static_cast<uint8_t>(n % 2);
    }
  }
  for (int n = 0; n < 40; n += 2) {  // a couple's copies start equal
    ResidentRecord& b = residents[n + 1];
    const ResidentRecord& a = residents[n];
    b.house_type = a.house_type;
    b.house_name = a.house_name;
    b.safe_gold = a.safe_gold;
    b.safe_gems = a.safe_gems;
    b.has_garage = a.has_garage;
  }
  welk::CreateRecordFile(Lord(w, "player.dat"), players);
  welk::CreateRecordFile(Module(w, "wplayer.dat"), residents);
  welk::CreateRecordFile(Module(w, "houses.dat"), welk::BuiltInHouseTypes());
  welk::ConfigRecord config;
  config.host_dir = w.lord;
  config.data_version = welk::kCurrentDataVersion;
  config.max_house_level = kMaxHouseLevel;
  config.host_day = 5;
  config.track_crimes = 1;
  welk::CreateRecordFile(Module(w, "welkmo.dat"), std::vector<welk::ConfigRecord>{config});
  welk::WriteTextLines(Module(w, "wversion.dat"), {"20"});
  welk::WriteTextLines(Lord(w, "time.dat"), {"5"});
  welk::WriteTextLines(Lord(w, "lognow.txt"), {"The soak's village."});
}

welk::LocalTime Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 12, 0, 0};
}

// ---- Keys ----

// The keys of a walk. "shift" keeps to the keys that reach the house's safe
// (Y; D, W gold, L, T gems) and the bank (F; D, W) with their amounts and
// answers, so value only moves; R leaves a place, any other key leaves Main
// Street.
std::vector<std::string> WalkKeys(std::mt19937& rng, bool shift_only) {
  static const std::string kTownKeys = "YBCHSFRGPQWDTLAEIKMNOUVXZ1234567890[]";
  static const std::string kShiftKeys = "YFDWLTR0123456789";
  const std::string& letters = shift_only ? kShiftKeys : kTownKeys;
  std::uniform_int_distribution<int> count(1, 40);
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::string> keys = {"\r"};  // the version screen's pause
  for (int i = count(rng); i > 0; --i) {
    const int k = kind(rng);
    std::string key;
    if (k < 25) {
      // A move of value: to the house or the bank, a deposit or withdrawal
      // of gold or gems, an amount, and a key for the pause after it.
      keys.push_back(std::string(1, "YF"[byte(rng) % 2]));
      keys.push_back(std::string(1, "DWLT"[byte(rng) % 4]));
      keys.push_back(std::to_string(std::uniform_int_distribution<int>(0, byte(rng) < 200 ? 500 : 99999)(rng)) + "\r");
      key = "\r";
    } else if (k < 55) {
      key = std::string(1, letters[std::uniform_int_distribution<size_t>(0, letters.size() - 1)(rng)]);
      if (k % 2 == 0) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    } else if (k < 70) {
      key = std::to_string(std::uniform_int_distribution<int>(0, 99999)(rng)) + "\r";
    } else if (k < 80) {
      key = "\r";
    } else if (k < 87 && !shift_only) {
      for (int j = 0; j < 3; ++j) key += static_cast<char>(byte(rng));  // garbage
    } else if (k < 93) {
      key = std::string("\x1b[") + "ABCD"[byte(rng) % 4];  // an arrow key
    } else if (k < 97 || shift_only) {
      key = "\r";
    } else {
      key = std::string(static_cast<size_t>(100 + byte(rng)), 'L') + "\r";  // a long line
    }
    keys.push_back(key);
  }
  return keys;
}

// ---- Visits ----

enum class Fault { kNone, kEndOfInput, kHangup, kTerminate, kKill };
const char* FaultName(Fault f) {
  switch (f) {
    case Fault::kNone: return "none";
    case Fault::kEndOfInput: return "end of input";
    case Fault::kHangup: return "SIGHUP";
    case Fault::kTerminate: return "SIGTERM";
    case Fault::kKill: return "SIGKILL";
  }
  return "?";
}

struct Visit {
  int node = 0;
  int player = 0;
  bool telnet = false;
  std::vector<std::string> keys;
  Fault fault = Fault::kNone;
  size_t fault_after = 0;  // keys sent before the fault
  int fault_delay_us = 0;  // after that key

  // Running state.
  pid_t pid = -1;        // welkmo (or the launcher until it names welkmo)
  pid_t launcher = -1;   // telnet visits
  int to_door = -1;      // stdin pipe or socket
  int from_door = -1;    // stdout pipe or the socket
  int launcher_out = -1;
  std::string launcher_text;
  size_t sent = 0;
  Clock::time_point next_at;
  Clock::time_point input_done_at;
  bool input_done = false;
  bool faulted = false;
  std::string tail;  // the last output, for reports
};

struct Counts {
  int visits = 0;
  int stdio = 0;
  int telnet = 0;
  std::map<std::string, int> faults;
  int killed = 0;           // SIGKILL, or a signal that landed before the kit's handlers
  int keys = 0;
};

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

void WriteDropFile(const World& w, int node, int player) {
  welk::WriteTextLines(Lord(w, "info." + std::to_string(node)),
                       {std::to_string(player), "3", "RIP NO", "NO", "60",
                        "Player " + std::to_string(player)});
}

// A stdio node's LORD node file and its DOOR32.SYS for a caller on
// standard I/O, in a drop directory of the node's own.
void WriteStdioNodeFiles(const World& w, int node) {
  const std::string number = std::to_string(node);
  fs::create_directories(Lord(w, "bbs/stdio" + number));
  welk::WriteTextLines(Lord(w, "node" + number + ".dat"),
                       {"**Soak node " + number, "BBSTYPE DOOR32", "BBSDROP bbs/stdio" + number});
  welk::WriteTextLines(Lord(w, "bbs/stdio" + number + "/door32.sys"),
                       {"0", "-1", "38400", "Soak", "1", "Soak", "Soak", "100", "60", "1", number});
}

bool StartStdio(const World& w, Visit& v) {
  WriteStdioNodeFiles(w, v.node);
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
    const std::string program = EnterNodesMachine(w, v.node);
    const std::string node = std::to_string(v.node);
    ::execl(program.c_str(), "welkmo", node.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  v.pid = child;
  v.to_door = in[1];
  v.from_door = out[0];
  SetNonBlocking(v.to_door);
  SetNonBlocking(v.from_door);
  return true;
}

// The launcher prints its port, then welkmo's process id once a caller came.
bool StartTelnet(const World& w, Visit& v) {
  int out[2];
  if (::pipe(out) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    const std::string program = EnterNodesMachine(w, v.node);
    const std::string node = std::to_string(v.node);
    ::execl(w.launcher.c_str(), "telnet_launcher", "-n", node.c_str(), "0", program.c_str(), "*",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  v.launcher = child;
  v.launcher_out = out[0];
  // Wait for the port (the launcher is listening by then).
  std::string text;
  int port = 0;
  const auto give_up = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < give_up) {
    char buffer[256];
    struct pollfd ready {out[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (std::sscanf(text.c_str(), "Listening on 127.0.0.1:%d", &port) == 1 &&
        text.find('\n') != std::string::npos) {
      break;
    }
  }
  if (port <= 0) return false;
  v.launcher_text = text.substr(text.find('\n') + 1);
  const int socket_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  v.to_door = socket_fd;
  v.from_door = ::dup(socket_fd);
  SetNonBlocking(v.to_door);
  SetNonBlocking(v.from_door);
  SetNonBlocking(v.launcher_out);
  return true;
}

// welkmo's process id, once the launcher has named it.
void LearnTelnetPid(Visit& v) {
  if (v.pid > 0 || v.launcher_out < 0) return;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(v.launcher_out, buffer, sizeof buffer)) > 0) {
    v.launcher_text.append(buffer, static_cast<size_t>(got));
  }
  int pid = 0;
  const size_t at = v.launcher_text.find("as process ");
  if (at != std::string::npos && std::sscanf(v.launcher_text.c_str() + at, "as process %d", &pid) == 1) {
    v.pid = pid;
  }
}

void CloseInput(Visit& v) {
  if (v.to_door >= 0) {
    if (v.telnet) ::shutdown(v.to_door, SHUT_WR);
    ::close(v.to_door);
    v.to_door = -1;
  }
}

// Reads what the door sent; at its end the descriptor is closed, so the
// loop's poll does not wake for it again.
void Drain(Visit& v) {
  char buffer[4096];
  ssize_t got = -1;
  while (v.from_door >= 0 && (got = ::read(v.from_door, buffer, sizeof buffer)) > 0) {
    v.tail.append(buffer, static_cast<size_t>(got));
    if (v.tail.size() > 2000) v.tail.erase(0, v.tail.size() - 2000);
  }
  if (got == 0) {
    ::close(v.from_door);
    v.from_door = -1;
  }
}

// Plays visits on the nodes until `plan` is used up, at most `parallel` at
// once; checks each one's end. `killed` counts the visits that may have
// left a write cut short.
void PlayVisits(const World& w, std::vector<Visit> plan, int parallel, Counts& counts,
                std::mt19937& rng, bool quiet) {
  std::vector<Visit> running;
  std::set<int> busy_players;
  std::set<int> busy_nodes;
  std::uniform_int_distribution<int> gap_us(0, 12000);
  size_t next = 0;
  while (next < plan.size() || !running.empty()) {
    // Start visits on free nodes.
    while (next < plan.size() && static_cast<int>(running.size()) < parallel) {
      Visit v = plan[next];
      if (busy_nodes.count(v.node) != 0) break;
      if (busy_players.count(v.player) != 0) {
        // LORD never lets one player on two nodes: take a free one.
        for (int p = 0; p < kMaxPlayers; ++p) {
          if (busy_players.count(p) == 0) {
            v.player = p;
            break;
          }
        }
      }
      ++next;
      WriteDropFile(w, v.node, v.player);
      const bool started = v.telnet ? StartTelnet(w, v) : StartStdio(w, v);
      if (!started) {
        Violation("node " + std::to_string(v.node) + ": the visit could not be started");
        if (v.launcher > 0) {
          ::kill(v.launcher, SIGKILL);
          ::waitpid(v.launcher, nullptr, 0);
        }
        continue;
      }
      ++counts.visits;
      ++(v.telnet ? counts.telnet : counts.stdio);
      ++counts.faults[FaultName(v.fault)];
      v.next_at = Clock::now() + std::chrono::microseconds(gap_us(rng));
      busy_players.insert(v.player);
      busy_nodes.insert(v.node);
      running.push_back(std::move(v));
    }

    // Sleep until output comes or the next key or fault is due (at most
    // 10 ms, to notice ends).
    std::vector<struct pollfd> fds;
    auto wake = Clock::now() + std::chrono::milliseconds(10);
    for (const Visit& v : running) {
      if (v.from_door >= 0) fds.push_back({v.from_door, POLLIN, 0});
      if (!v.input_done) {
        const bool fault_due = v.fault != Fault::kNone && v.sent >= v.fault_after;
        wake = std::min(wake, v.next_at + std::chrono::microseconds(fault_due ? v.fault_delay_us : 0));
      }
      if (v.telnet && v.pid <= 0) wake = std::min(wake, Clock::now() + std::chrono::milliseconds(1));
    }
    const auto wait_us = std::chrono::duration_cast<std::chrono::microseconds>(wake - Clock::now()).count();
    if (wait_us > 0) {
      const struct timespec timeout {0, static_cast<long>(wait_us) * 1000};
      ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    }
    const auto now = Clock::now();
    for (Visit& v : running) {
      Drain(v);
      if (v.telnet) LearnTelnetPid(v);
      if (v.telnet && v.pid <= 0) continue;
      if (!v.input_done && now >= v.next_at) {
        const bool fault_due = v.fault != Fault::kNone && v.sent >= v.fault_after;
        if (fault_due && !v.faulted) {
          if (now >= v.next_at + std::chrono::microseconds(v.fault_delay_us)) {
            v.faulted = true;
            v.input_done = true;
            v.input_done_at = now;
            if (v.fault == Fault::kEndOfInput) CloseInput(v);
            if (v.fault == Fault::kHangup) ::kill(v.pid, SIGHUP);
            if (v.fault == Fault::kTerminate) ::kill(v.pid, SIGTERM);
            if (v.fault == Fault::kKill) ::kill(v.pid, SIGKILL);
          }
        } else if (v.sent < v.keys.size()) {
          const std::string& key = v.keys[v.sent];
          if (v.to_door >= 0) (void)!::write(v.to_door, key.data(), key.size());
          ++v.sent;
          ++counts.keys;
          v.next_at = now + std::chrono::microseconds(gap_us(rng));
        } else {
          v.input_done = true;
          v.input_done_at = now;
          CloseInput(v);  // the caller hangs up after the last key
        }
      }
    }

    // Ends.
    for (auto it = running.begin(); it != running.end();) {
      Visit& v = *it;
      const pid_t waited = v.telnet ? v.launcher : v.pid;
      int status = 0;
      const pid_t done = ::waitpid(waited, &status, WNOHANG);
      if (done == 0) {
        if (v.input_done && now - v.input_done_at > std::chrono::seconds(kHungSeconds)) {
          Violation("node " + std::to_string(v.node) + " player " + std::to_string(v.player) +
                    ": the visit did not end " + std::to_string(kHungSeconds) + " s after " +
                    FaultName(v.fault) + "; last output: " + v.tail.substr(v.tail.size() > 200 ? v.tail.size() - 200 : 0));
          if (v.pid > 0) ::kill(v.pid, SIGKILL);
          if (v.launcher > 0) ::kill(v.launcher, SIGKILL);
        }
        ++it;
        continue;
      }
      Drain(v);
      const bool killed = v.fault == Fault::kKill && v.faulted;
      // A signal can land before the kit has installed its handlers; such a
      // visit ends by it, with nothing loaded yet.
      // (The launcher reports a door ended by a signal as exit code 1, a
      // code welkmo itself never uses.)
      const bool signalled = WIFSIGNALED(status) || (v.telnet && WIFEXITED(status) && WEXITSTATUS(status) == 1);
      const bool early_signal = signalled && v.faulted &&
                                (v.fault == Fault::kHangup || v.fault == Fault::kTerminate);
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (killed || early_signal) {
        ++counts.killed;
      } else if (code != 0 && !(v.telnet && v.pid <= 0)) {
        Violation("node " + std::to_string(v.node) + " player " + std::to_string(v.player) + " (" +
                  FaultName(v.fault) + (v.telnet ? ", telnet" : ", stdio") + "): exit " +
                  (WIFEXITED(status) ? "code " + std::to_string(code)
                                     : "by signal " + std::to_string(WTERMSIG(status))) +
                  "; last output: " + v.tail.substr(v.tail.size() > 300 ? v.tail.size() - 300 : 0));
      }
      if (!quiet && counts.visits % 100 == 0) std::fflush(stdout);
      CloseInput(v);
      for (int* fd : {&v.from_door, &v.launcher_out}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
      }
      busy_players.erase(v.player);
      busy_nodes.erase(v.node);
      it = running.erase(it);
    }
  }
}

Visit PlanVisit(int node, bool telnet, const Options& o, std::mt19937& rng) {
  Visit v;
  v.node = node;
  v.telnet = telnet;
  v.player = std::uniform_int_distribution<int>(0, kMaxPlayers - 1)(rng);
  v.keys = WalkKeys(rng, o.shift_only);
  if (std::uniform_real_distribution<double>(0, 1)(rng) < o.fault_share) {
    const Fault faults[] = {Fault::kEndOfInput, Fault::kHangup, Fault::kTerminate, Fault::kKill};
    v.fault = faults[std::uniform_int_distribution<int>(0, 3)(rng)];
    v.fault_after = std::uniform_int_distribution<size_t>(0, v.keys.size())(rng);
    // Most within a few milliseconds of a key, some later.
    const bool soon = std::uniform_int_distribution<int>(0, 9)(rng) < 8;
    v.fault_delay_us = soon ? std::uniform_int_distribution<int>(0, 4000)(rng)
                            : std::uniform_int_distribution<int>(4000, 60000)(rng);
  }
  return v;
}

// ---- Checks on the files ----

struct Totals {
  int64_t gold = 0;
  int64_t gems = 0;
  std::vector<int64_t> held;  // per player: gold in hand, then the safe's gold
};

// Length bytes of string[k] fields: (offset, k).
bool LengthsFit(const std::vector<uint8_t>& raw, std::initializer_list<std::pair<size_t, size_t>> fields) {
  for (const auto& [at, k] : fields) {
    if (raw[at] > k) return false;
  }
  return true;
}

std::optional<std::vector<std::vector<uint8_t>>> WholeRecords(const std::string& path, int size,
                                                              int exact_count) {
  std::error_code missing;
  const std::optional<int64_t> bytes =
      fs::exists(path) ? std::optional<int64_t>(static_cast<int64_t>(fs::file_size(path, missing))) : std::nullopt;
  if (!bytes) {
    Violation(path + " is missing");
    return std::nullopt;
  }
  if (*bytes % size != 0 || (exact_count > 0 && *bytes != int64_t{size} * exact_count)) {
    Violation(path + " holds " + std::to_string(*bytes) + " bytes, not whole records of " +
              std::to_string(size));
    return std::nullopt;
  }
  return welk::ReadRawRecords(path, size, 1 << 20);
}

// The player whose record holds the other copy of n's house, or -1: both
// own a house and are married in LORD, or name each other as the spouse on
// record (a divorce whose forced sales are still to come).
int OneHouseWith(const std::vector<HostPlayer>& hosts, const std::vector<ResidentRecord>& residents, int n) {
  const int count = static_cast<int>(std::min(hosts.size(), residents.size()));
  if (n >= count || !residents[n].owns_house) return -1;
  for (const int other : {static_cast<int>(hosts[n].married_to), static_cast<int>(residents[n].married_to)}) {
    if (other < 0 || other >= count || other == n || !residents[other].owns_house) continue;
    if (hosts[other].married_to == n && hosts[n].married_to == other) return other;
    if (residents[other].married_to == n && residents[n].married_to == other) return other;
  }
  return -1;
}

Totals CheckRecords(const World& w) {
  Totals totals;
  auto host_raw = WholeRecords(Lord(w, "player.dat"), HostPlayer::kSize, 0);
  auto resident_raw = WholeRecords(Module(w, "wplayer.dat"), ResidentRecord::kSize, kMaxPlayers);
  auto house_raw = WholeRecords(Module(w, "houses.dat"), welk::HouseType::kSize, welk::kMaxHouseTypes);
  WholeRecords(Module(w, "welkmo.dat"), welk::ConfigRecord::kSize, 1);
  if (!host_raw || !resident_raw || !house_raw) return totals;
  std::vector<HostPlayer> hosts;
  for (const auto& raw : *host_raw) {
    const HostPlayer p = welk::DecodeHostPlayer(raw.data());
    const std::string who = "player " + std::to_string(hosts.size());
    if (p.gold < 0 || p.bank < 0 || p.gems < 0 || p.kids < 0) {
      Violation(who + ": gold " + std::to_string(p.gold) + ", bank " + std::to_string(p.bank) +
                ", gems " + std::to_string(p.gems) + ", kids " + std::to_string(p.kids));
    }
    totals.gold += int64_t{p.gold} + p.bank;
    totals.gems += p.gems;
    totals.held.push_back(p.gold);
    hosts.push_back(p);
  }
  std::vector<ResidentRecord> residents;
  for (const auto& raw : *resident_raw) {
    const ResidentRecord r = welk::DecodeResident(raw.data());
    const std::string who = "resident " + std::to_string(residents.size());
    if (!LengthsFit(raw, {{0, 20}, {25, 30}})) Violation(who + ": a string's length byte exceeds its field");
    if (r.safe_gold < 0 || r.bank_gold < 0 || r.safe_gems < 0 || r.crimes < 0) {
      Violation(who + ": safe " + std::to_string(r.safe_gold) + ", bank " + std::to_string(r.bank_gold) +
                ", safe gems " + std::to_string(r.safe_gems) + ", crimes " + std::to_string(r.crimes));
    }
    const bool type_ok = (r.house_type >= 0 && r.house_type < welk::kMaxHouseTypes) || r.house_type == welk::kNoHouse;
    auto player_ok = [](int16_t n) { return n >= -1 && n < kMaxPlayers; };
    if (!type_ok || !player_ok(r.married_to) || !player_ok(r.last_robbed) || !player_ok(r.last_stolen) ||
        r.training_count < 0) {
      Violation(who + ": a field out of its range (house type " + std::to_string(r.house_type) +
                ", married to " + std::to_string(r.married_to) + ", training " +
                std::to_string(r.training_count) + ")");
    }
    for (size_t at = 21; at <= 94; ++at) {
      const bool flag = at == 21 || at == 22 || (at >= 56 && at <= 58) || (at >= 67 && at <= 72) || at >= 86;
      if (flag && raw[at] > 1) Violation(who + ": flag byte " + std::to_string(at) + " is " + std::to_string(raw[at]));
    }
    residents.push_back(r);
  }
  // A couple's shared safe is held in both copies and counted once. After a
  // divorce in LORD both copies stay one house until the first former
  // spouse's forced sale, which pays the safe out and takes it from the other
  // copy too: two records that name each other as the spouse on record hold
  // one house as well.
  auto shares_with = [&](int n) { return OneHouseWith(hosts, residents, n); };
  for (int n = 0; n < static_cast<int>(residents.size()); ++n) {
    const ResidentRecord& r = residents[n];
    totals.gold += r.bank_gold;
    totals.held.push_back(r.safe_gold);
    const int spouse = shares_with(n);
    if (spouse >= 0 && spouse < n) continue;
    totals.gold += r.safe_gold;
    totals.gems += r.safe_gems;
  }
  for (const auto& raw : *house_raw) {
    if (!LengthsFit(raw, {{0, 30}})) Violation("a house type's name length exceeds its field");
  }
  // A couple's shared house: both copies agree.
  for (int a = 0; a < kMaxPlayers && a < static_cast<int>(hosts.size()); ++a) {
    const int b = shares_with(a);
    if (b <= a) continue;
    const ResidentRecord& x = residents[a];
    const ResidentRecord& y = residents[b];
    const bool same = x.house_name == y.house_name && x.safe_gold == y.safe_gold && x.safe_gems == y.safe_gems &&
                      x.has_garage == y.has_garage && x.has_surveillance == y.has_surveillance &&
                      x.has_kids_rooms == y.has_kids_rooms && x.has_pool == y.has_pool &&
                      x.has_game_room == y.has_game_room && x.has_training_room == y.has_training_room &&
                      x.has_garden == y.has_garden && x.has_security == y.has_security;
    if (!same) {
      Violation("the couple " + std::to_string(a) + " and " + std::to_string(b) +
                ": the copies of their house disagree (safe " + std::to_string(x.safe_gold) + " / " +
                std::to_string(y.safe_gold) + ")");
    }
  }
  return totals;
}

// A message template line: its fixed parts around the sender's name and the
// extra (amount or house name).
struct Template {
  std::vector<std::vector<std::string>> lines;  // each line split at the placeholders
};

std::vector<Template> Catalogue() {
  std::vector<Template> out;
  for (int m = static_cast<int>(welk::Message::kThugs); m <= static_cast<int>(welk::Message::kAddedSecurity); ++m) {
    Template t;
    for (const std::string& line : welk::MessageLines(static_cast<welk::Message>(m), "\x01", "\x02")) {
      std::vector<std::string> parts(1);
      for (char c : line) {
        if (c == '\x01' || c == '\x02') {
          parts.emplace_back();
        } else {
          parts.back() += c;
        }
      }
      t.lines.push_back(parts);
    }
    out.push_back(t);
  }
  return out;
}

bool LineMatches(const std::string& line, const std::vector<std::string>& parts) {
  if (parts.size() == 1) return line == parts[0];
  if (line.compare(0, parts[0].size(), parts[0]) != 0) return false;
  size_t at = parts[0].size();
  for (size_t i = 1; i + 1 < parts.size(); ++i) {
    const size_t found = line.find(parts[i], at);
    if (found == std::string::npos) return false;
    at = found + parts[i].size();
  }
  const std::string& last = parts.back();
  return line.size() >= at + last.size() && line.compare(line.size() - last.size(), last.size(), last) == 0;
}

// Parses the lines from `at` as whole catalogue messages.
bool WholeMessages(const std::vector<std::string>& lines, size_t at, const std::vector<Template>& catalogue) {
  if (at == lines.size()) return true;
  for (const Template& t : catalogue) {
    if (at + t.lines.size() > lines.size()) continue;
    bool match = true;
    for (size_t i = 0; i < t.lines.size() && match; ++i) match = LineMatches(lines[at + i], t.lines[i]);
    if (match && WholeMessages(lines, at + t.lines.size(), catalogue)) return true;
  }
  return false;
}

int CheckMail(const World& w) {
  static const std::vector<Template> catalogue = Catalogue();
  int files = 0;
  for (const auto& entry : fs::directory_iterator(w.lord)) {
    std::string upper = entry.path().filename().string();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("MAIL", 0) != 0 || upper.size() < 9 || upper.substr(upper.size() - 4) != ".DAT") continue;
    ++files;
    const std::string bytes = [&] {
      std::string b;
      if (std::FILE* f = std::fopen(entry.path().c_str(), "rb")) {
        char buffer[8192];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) b.append(buffer, n);
        std::fclose(f);
      }
      return b;
    }();
    const auto lines = welk::ReadTextLines(entry.path().string());
    const bool ends_whole = bytes.empty() || (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
    if (!lines || !ends_whole || !WholeMessages(*lines, 0, catalogue)) {
      Violation(entry.path().filename().string() + " holds a message that is cut, interleaved or unknown");
    }
  }
  return files;
}

// Sleeps really wait and are counted.
class CountingEnv : public welk::MemEnv {
 public:
  void SleepMillis(int millis) override {
    MemEnv::SleepMillis(millis);
    ::usleep(static_cast<useconds_t>(millis) * 1000);
  }
};

// The next access that needs a lock left behind takes it within the stale
// window: after at most nine waits of 50 ms. On two machines the access is
// made from the machine of the node that left it (the host its lock names),
// where that node is known dead.
void CheckLockIsBroken(const World& w, const std::string& dir, const std::string& lock) {
  const std::string data = dir + lock.substr(0, lock.size() - 1) + "T";
  const std::string content = welk::ReadFirstLine(dir + lock).value_or("");
  std::string host;
  if (content.rfind("host=", 0) == 0) host = content.substr(5, content.find(' ') - 5);
  const pid_t child = ::fork();
  if (child == 0) {
    if (!w.share_lord.empty() && (host == "soak-a" || host == "soak-b") &&
        (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(host.data(), host.size()) != 0)) {
      ::_exit(255);
    }
    CountingEnv env;
    welk::LockFile(env, data, false);
    welk::UnlockFile(data);
    ::_exit(std::min(env.sleeps, 254));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const int sleeps = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  if (sleeps > 9) {
    Violation("the lock " + lock + " was broken only after " +
              (sleeps == 255 ? std::string("a failed look") : std::to_string(sleeps) + " waits"));
  }
}

std::vector<std::string> LocksLeft(const World& w) {
  std::vector<std::string> locks;
  for (const std::string& dir : {w.lord, w.module}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 4 && (name.back() == 'X') && name[name.size() - 4] == '.') locks.push_back(dir + name);
    }
  }
  return locks;
}

// Watches the town's locks from a process of its own, about every
// millisecond, for the longest hold: from the first to the last sight of
// one hold (each lock names its holder and the hold's number).
struct LockWatch {
  pid_t pid = -1;
  int stop = -1;    // closed to stop the watch
  int result = -1;  // the watch's answer: milliseconds and the lock
};

LockWatch StartLockWatch(const World& w) {
  int stop[2];
  int result[2];
  if (::pipe2(stop, O_CLOEXEC) != 0 || ::pipe2(result, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(stop[1]);
    ::close(result[0]);
    const std::vector<std::string> locks = {Lord(w, "player.daX"), Module(w, "wplayer.daX"),
                                            Module(w, "welkmo.daX"), Module(w, "houses.daX"),
                                            Module(w, "wtime.daX")};
    std::map<std::string, Clock::time_point> first_seen;
    double longest = 0;
    std::string longest_lock = "none";
    pollfd stopped{stop[0], POLLIN, 0};
    while (::poll(&stopped, 1, 1) == 0) {
      for (const std::string& lock : locks) {
        const std::string content = welk::ReadFirstLine(lock).value_or("");
        const size_t hold = content.find(" hold=");
        if (hold == std::string::npos) continue;
        // A killed holder's lock stays until a waiter breaks it: that is no
        // hold, so only sights of a live holder count.
        const size_t pid = content.find(" pid=");
        if (pid == std::string::npos) continue;
        if (!welk::file_io::ProcessRuns(std::atol(content.c_str() + pid + 5), "")) continue;
        const auto now = Clock::now();
        const auto first = first_seen.try_emplace(lock + content.substr(0, content.find(' ', hold + 1)), now);
        const double millis = std::chrono::duration<double, std::milli>(now - first.first->second).count();
        if (millis > longest) {
          longest = millis;
          longest_lock = fs::path(lock).filename().string();
        }
      }
    }
    const std::string answer = std::to_string(longest) + " " + longest_lock;
    (void)!::write(result[1], answer.data(), answer.size());
    _exit(0);
  }
  ::close(stop[0]);
  ::close(result[1]);
  return {pid, stop[1], result[0]};
}

// Stops the watch: the longest hold it saw, as "12.3 ms (wplayer.daX)".
std::string StopLockWatch(LockWatch& watch) {
  if (watch.pid < 0) return "not watched";
  ::close(watch.stop);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = ::read(watch.result, buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(watch.result);
  ::waitpid(watch.pid, nullptr, 0);
  const size_t space = answer.find(' ');
  if (space == std::string::npos) return "not watched";
  char text[300];
  std::snprintf(text, sizeof text, "%.1f ms (%s)", std::atof(answer.c_str()),
                answer.substr(space + 1).c_str());
  return text;
}

void CheckErrorLog(const World& w) {
  std::error_code missing;
  if (fs::exists(Lord(w, "ERROR.LOG")) && fs::file_size(Lord(w, "ERROR.LOG"), missing) > 0) {
    const auto lines = welk::ReadTextLines(Lord(w, "ERROR.LOG"));
    std::string entries;
    for (size_t i = 0; lines && i < lines->size() && i < 12; ++i) entries += " / " + (*lines)[i];
    Violation("ERROR.LOG has entries:" + entries);
    std::filesystem::remove(Lord(w, "ERROR.LOG"));  // report each entry once
  }
}

// ---- The day change ----

std::vector<ResidentRecord> Residents(const World& w) {
  return welk::ReadRecords<ResidentRecord>(Module(w, "wplayer.dat"), kMaxPlayers);
}

// A burst of visits on a new day, some killed; every resident that was not
// a caller got the day's changes once, or none did.
void DayBurst(const World& w, const Options& o, Counts& counts, std::mt19937& rng, Totals* totals) {
  const auto before = Residents(w);
  const Totals totals_before = *totals;
  welk::WriteTextLines(Module(w, "wtime.dat"), {"1"});  // yesterday's key, whatever today is
  std::vector<Visit> burst;
  std::set<int> callers;
  for (int node = 1; node <= o.nodes; ++node) {
    Visit v;
    v.node = node;
    do {
      v.player = std::uniform_int_distribution<int>(0, kMaxPlayers - 1)(rng);
    } while (callers.count(v.player) != 0);
    callers.insert(v.player);
    v.keys = {"\r"};
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
      v.fault = Fault::kKill;
      v.fault_after = 1;
      v.fault_delay_us = std::uniform_int_distribution<int>(0, 6000)(rng);
    }
    burst.push_back(v);
  }
  PlayVisits(w, burst, o.nodes, counts, rng, o.quiet);
  const auto after = Residents(w);
  int given = 0;
  int untouched = 0;
  int broken = 0;
  int64_t interest = 0;
  for (int n = 0; n < kMaxPlayers; ++n) {
    ResidentRecord once = before[n];
    welk::ApplyDailyChanges(once, kMaxHouseLevel);
    interest += int64_t{once.bank_gold} - before[n].bank_gold;
    if (callers.count(n) != 0) continue;
    const bool same = welk::Encode(after[n]) == welk::Encode(before[n]);
    const bool day = welk::Encode(after[n]) == welk::Encode(once);
    if (day && !same) ++given;
    if (same && !day) ++untouched;
    if (!same && !day) ++broken;
  }
  if (broken > 0 || (given > 0 && untouched > 0)) {
    Violation("day change: " + std::to_string(given) + " residents got the day, " + std::to_string(untouched) +
              " did not, " + std::to_string(broken) + " got something else");
  }
  const auto key = welk::ReadTextLines(Module(w, "wtime.dat"));
  const welk::LocalTime today = Today();
  const bool key_today = key && welk::JudgeDay(*key, today) == welk::DayVerdict::kSameDay;
  if (given > 0 && !key_today) Violation("day change: the day was given but the day key is not today's");
  *totals = CheckRecords(w);
  const int64_t grown = totals->gold - totals_before.gold;
  if (grown > (given > 0 ? interest : 0)) {
    Violation("day change: gold grew by " + std::to_string(grown) + ", the day's interest is " +
              std::to_string(given > 0 ? interest : 0));
  }
  std::printf("  day change burst of %d visits: %s (%d residents changed; the day key %s today's)\n",
              o.nodes, given > 0 ? "the day was given to all" : "the day was skipped", given,
              key_today ? "is" : "is not");
  if (!key_today) welk::WriteTextLines(Module(w, "wtime.dat"), {welk::DayKey(today), welk::DateLine(today)});
}

// ---- LORD's marriages ----

// What LORD does between visits: `divorces` of the couples still married
// end, and `remarriages` of the former couples marry again (the original
// couples 2k and 2k+1 only, so a new marriage never joins two houses).
// Prints what it did. No node runs meanwhile.
void ChangeMarriages(const World& w, std::mt19937& rng, int divorces, int remarriages) {
  std::vector<HostPlayer> hosts = welk::ReadRecords<HostPlayer>(Lord(w, "player.dat"), kMaxPlayers);
  std::vector<int> married;
  std::vector<int> parted;
  for (int a = 0; a + 1 < 40 && a + 1 < static_cast<int>(hosts.size()); a += 2) {
    if (hosts[a].married_to == a + 1 && hosts[a + 1].married_to == a) married.push_back(a);
    if (hosts[a].married_to == -1 && hosts[a + 1].married_to == -1) parted.push_back(a);
  }
  std::shuffle(married.begin(), married.end(), rng);
  std::shuffle(parted.begin(), parted.end(), rng);
  std::string done;
  auto set = [&](int a, int16_t to_a, int16_t to_b, const char* what) {
    hosts[a].married_to = to_a;
    hosts[a + 1].married_to = to_b;
    welk::WriteRecord(Lord(w, "player.dat"), a, hosts[a]);
    welk::WriteRecord(Lord(w, "player.dat"), a + 1, hosts[a + 1]);
    done += std::string(" ") + what + " " + std::to_string(a) + "/" + std::to_string(a + 1) + ";";
  };
  for (size_t i = 0; i < married.size() && static_cast<int>(i) < divorces; ++i) set(married[i], -1, -1, "divorced");
  for (size_t i = 0; i < parted.size() && static_cast<int>(i) < remarriages; ++i) {
    set(parted[i], static_cast<int16_t>(parted[i] + 1), static_cast<int16_t>(parted[i]), "remarried");
  }
  std::printf("  LORD between visits:%s\n", done.empty() ? " no change of marriage" : done.c_str());
}

// The half prices the forced sales of the day paid: every house owned before
// the visits and not after (the shift walk never reaches the office).
int64_t HalvesPaid(const World& w, const std::vector<ResidentRecord>& before) {
  welk::HouseTable houses{};
  const auto types = welk::ReadRecords<welk::HouseType>(Module(w, "houses.dat"), welk::kMaxHouseTypes);
  std::copy(types.begin(), types.end(), houses.begin());
  const auto after = Residents(w);
  int64_t halves = 0;
  for (int n = 0; n < kMaxPlayers; ++n) {
    if (!before[n].owns_house || after[n].owns_house) continue;
    ResidentRecord house;
    house.house_type = before[n].house_type;
    halves += welk::ForcedSalePayout(houses, house);
  }
  return halves;
}

int ParseInt(const char* text, int low, int high) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) {
    std::fprintf(stderr, "soak: %s is not a number in %d..%d\n", text, low, high);
    std::exit(2);
  }
  return static_cast<int>(v);
}

double ParseShare(const char* text) { return ParseInt(text, 0, 100) / 100.0; }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool usage_error = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--nodes" && has_value) o.nodes = ParseInt(argv[++i], 1, 64);
    else if (a == "--visits" && has_value) o.visits = ParseInt(argv[++i], 1, 1000000);
    else if (a == "--days" && has_value) o.days = ParseInt(argv[++i], 1, 1000);
    else if (a == "--seed" && has_value) o.seed = static_cast<uint32_t>(ParseInt(argv[++i], 0, 2147483647));
    else if (a == "--telnet-share" && has_value) o.telnet_share = ParseShare(argv[++i]);
    else if (a == "--fault-share" && has_value) o.fault_share = ParseShare(argv[++i]);
    else if (a == "--walk" && has_value) o.shift_only = std::string(argv[++i]) != "all";
    else if (a == "--keep" && has_value) o.keep = argv[++i];
    else if (a == "--share-as" && has_value) o.share_as = argv[++i];
    else if (a == "--quiet") o.quiet = true;
    else usage_error = true;
  }
  if (usage_error || (!o.share_as.empty() && o.keep.empty())) {
    std::fprintf(stderr,
                 "usage: soak [--nodes N] [--visits V] [--days D] [--seed S] [--telnet-share PERCENT]\n"
                 "            [--fault-share PERCENT] [--walk all|shift] [--keep DIR]\n"
                 "            [--share-as PATH (with --keep DIR)] [--quiet]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  World w;
  w.welkmo = (bin / "welkmo").string();
  w.launcher = (bin / "telnet_launcher").string();
  for (const std::string& program : {w.welkmo, w.launcher}) {
    if (::access(program.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "soak: %s is missing; build it first\n", program.c_str());
      return 2;
    }
  }
  std::string root = o.keep;
  if (root.empty()) {
    char pattern[] = "/tmp/welk-soak-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 2;
    root = pattern;
  }
  fs::create_directories(root);
  w.lord = welk::WithSeparator(fs::absolute(root).string());
  w.module = w.lord + "welkmo/";
  if (!o.share_as.empty()) w.share_lord = welk::WithSeparator(fs::absolute(o.share_as).string());

  std::mt19937 rng(o.seed);
  MakeWorld(w, rng);
  const welk::LocalTime today = Today();
  welk::WriteTextLines(Module(w, "wtime.dat"), {welk::DayKey(today), welk::DateLine(today)});
  std::printf("soak: seed %u, %d nodes, %d visits per node over %d days, walk %s, in %s\n", o.seed, o.nodes,
              o.visits, o.days, o.shift_only ? "shift (house and bank keys)" : "all keys", w.lord.c_str());
  if (!w.share_lord.empty()) {
    std::printf("on two machines: the even nodes on soak-a from %s, the odd ones on soak-b from %s\n",
                w.share_lord.c_str(), w.lord.c_str());
  }
  const auto started = Clock::now();

  LockWatch watch = StartLockWatch(w);
  Counts counts;
  Totals totals = CheckRecords(w);
  const Totals at_start = totals;
  for (int day = 0; day < o.days; ++day) {
    std::printf("day %d:\n", day + 1);
    DayBurst(w, o, counts, rng, &totals);
    CheckErrorLog(w);
    std::vector<Visit> plan;
    const int per_node = o.visits / o.days + (day < o.visits % o.days ? 1 : 0);
    for (int i = 0; i < per_node; ++i) {
      for (int node = 1; node <= o.nodes; ++node) {
        const bool telnet = std::uniform_real_distribution<double>(0, 1)(rng) < o.telnet_share;
        plan.push_back(PlanVisit(telnet ? kTelnetNodeBase + node : node, telnet, o, rng));
      }
    }
    ChangeMarriages(w, rng, 3, 2);
    const std::vector<ResidentRecord> owners = Residents(w);
    const int killed_before = counts.killed;
    PlayVisits(w, plan, o.nodes, counts, rng, o.quiet);
    const Totals now = CheckRecords(w);
    // A forced sale pays half the house's price on top of what the house
    // held.
    const int64_t halves = HalvesPaid(w, owners);
    if (o.shift_only) {
      if (now.gold > totals.gold + halves || now.gems > totals.gems) {
        Violation("gold or gems were created: gold " + std::to_string(totals.gold) + " + " +
                  std::to_string(halves) + " for forced sales -> " + std::to_string(now.gold) + ", gems " +
                  std::to_string(totals.gems) + " -> " + std::to_string(now.gems));
      }
      if (counts.killed == killed_before && (now.gold != totals.gold + halves || now.gems != totals.gems)) {
        Violation("with no node killed, gold or gems changed: gold " + std::to_string(totals.gold) + " + " +
                  std::to_string(halves) + " for forced sales -> " + std::to_string(now.gold) + ", gems " +
                  std::to_string(totals.gems) + " -> " + std::to_string(now.gems));
      }
    }
    std::printf("  %zu visits played; gold %lld (+ %lld for forced sales) -> %lld, gems %lld -> %lld; %d mail "
                "files whole\n",
                plan.size(), static_cast<long long>(totals.gold), static_cast<long long>(halves),
                static_cast<long long>(now.gold),
                static_cast<long long>(totals.gems), static_cast<long long>(now.gems), CheckMail(w));
    totals = now;
    CheckErrorLog(w);
  }

  // Every player's visit starts and ends normally, and no lock outlives it.
  const std::vector<std::string> locks = LocksLeft(w);
  std::vector<Visit> final_pass;
  for (int p = 0; p < kMaxPlayers; ++p) {
    Visit v;
    v.node = 1 + p % o.nodes;
    v.player = p;
    v.keys = {"\r"};
    final_pass.push_back(v);
  }
  PlayVisits(w, final_pass, o.nodes, counts, rng, o.quiet);
  CheckRecords(w);
  CheckMail(w);
  CheckErrorLog(w);
  // A lock no visit needed since (a mail file's) is taken by the next access
  // that needs it, within the stale window.
  std::vector<std::string> locks_after = LocksLeft(w);
  for (const std::string& lock : locks_after) {
    const size_t cut = lock.find_last_of('/') + 1;
    CheckLockIsBroken(w, lock.substr(0, cut), lock.substr(cut));
  }
  for (const std::string& lock : LocksLeft(w)) Violation("a lock could not be taken and released: " + lock);

  const std::string longest_hold = StopLockWatch(watch);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("played %d visits (%d stdio, %d telnet), %d keys, in %.1f s\n", counts.visits, counts.stdio,
              counts.telnet, counts.keys, seconds);
  std::printf("ends:");
  for (const auto& [fault, n] : counts.faults) std::printf(" %s %d;", fault.c_str(), n);
  std::printf(" %d visits killed with no write-back\n", counts.killed);
  std::printf("locks left when the last node ended: %zu; after every player's visit: %zu, each taken "
              "within the stale window by the next access that needs it\n",
              locks.size(), locks_after.size());
  std::printf("the longest lock hold seen: %s\n", longest_hold.c_str());
  int moved = 0;
  for (size_t i = 0; i < at_start.held.size() && i < totals.held.size(); ++i) moved += at_start.held[i] != totals.held[i];
  std::printf("gold over all players %lld at the start, %lld at the end (interest included); "
              "%d hands and safes hold other amounts than at the start\n",
              static_cast<long long>(at_start.gold), static_cast<long long>(totals.gold), moved);
  std::printf("checked: whole records, field ranges, couples' houses, gold and gems, mail, ERROR.LOG, exits, locks\n");
  if (o.keep.empty()) fs::remove_all(w.lord);
  if (!g_violations.empty()) {
    std::printf("soak FAILED with %zu violations (seed %u)\n", g_violations.size(), o.seed);
    return 1;
  }
  std::printf("soak passed (seed %u)\n", o.seed);
  return 0;
}
