/*
 * Builds throwaway game directories and starts programs in them as child processes, on pipes, a
 * pseudo-terminal or an inherited socket, so that tests can drive them from outside. A spawn
 * function prepares the descriptors, forks, wires them up in the child and ends there in ExecIn,
 * while the parent gets a Child with its own ends. The caller then feeds keys with Send, collects
 * output with ReadUntil or ReadToEnd, closes the descriptors and reaps the process with WaitExit.
 * Output should be drained before WaitExit, because a child blocked on a full pipe does not exit.
 */
#include "tests/kit/door_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/record_io.h"
#include "store/records.h"

namespace welk {
namespace {

// A child that ends while we still write to it must not end the tests.
const bool kPipeSignalIgnored = (signal(SIGPIPE, SIG_IGN), true);

// The monotonic clock keeps deadlines right when the system's time of day is changed during a
// test.
double Seconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs only in a forked child and never returns: 126 means the directory could not be entered, 127
// that the program could not be started. args[0] must be a path, since execv does not search PATH,
// and a relative one is resolved after the chdir. _exit leaves out the exit handlers and buffered
// output copied from the parent.
[[noreturn]] void ExecIn(const std::string& dir, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// In the child: each inherited descriptor at its number, open across exec.
// They are moved out of the way first, so that one's number cannot be
// another's source.
void PassOn(const std::vector<Inherited>& inherited) {
  std::vector<int> moved;
  // With 5 passed as 6 and 6 passed as 5, a direct dup2 would overwrite 6 before it was read.
  // F_DUPFD gives the lowest free number from 200 up, so target numbers have to stay below that.
  for (const Inherited& passed : inherited) moved.push_back(fcntl(passed.fd, F_DUPFD, 200));
  for (size_t i = 0; i < inherited.size(); ++i) {
    dup2(moved[i], inherited[i].as);
    close(moved[i]);
  }
}

}  // namespace

LordDir::LordDir() {
  // mkdtemp replaces the X's in place, so this has to be a writable array.
  char pattern[] = "/tmp/welk-door-XXXXXX";
  path_ = mkdtemp(pattern);
}

LordDir::~LordDir() { std::filesystem::remove_all(path_); }

// An existing file is replaced. Binary mode writes line_end exactly as given, and name may contain
// subdirectories, which are created first.
void LordDir::Write(const std::string& name, const std::vector<std::string>& lines,
                    const std::string& line_end) const {
  std::filesystem::create_directories(std::filesystem::path(path_ + "/" + name).parent_path());
  std::ofstream file(path_ + "/" + name, std::ios::binary);
  for (const std::string& line : lines) file << line << line_end;
}

void LordDir::WriteDoor32(const std::string& comm, const std::string& handle,
                          const std::string& minutes) const {
  // BBSDROP names this same directory, where the door32.sys written next lies. In that file the
  // position of a line gives its meaning, so handle must stay second and minutes ninth.
  Write("node1.dat", {"**Seth Able's Node Data System, for node 1", "BBSTYPE DOOR32", "BBSDROP " + path_});
  Write("door32.sys", {comm, handle, "38400", "Test BBS", "1", "Real Name", "Tester", "100", minutes, "1", "1"});
}

// Returns the module directory, or an empty string as soon as a step fails. The steps depend on
// each other: the edited player list has to exist before make_demo_lord reads it, and WelCfg must
// have produced welkmo.dat before the residents are added.
std::string MakeVillage(const LordDir& lord) {
  namespace fs = std::filesystem;
  const std::string bin = WELK_BIN_DIR;
  const std::string demo = std::string(WELK_SOURCE_DIR) + "/demo/lord";
  const std::string module = lord.path() + "/welkmo";
  fs::create_directory(module);
  for (const auto& entry : fs::directory_iterator(demo)) {
    if (entry.path().filename() != "players.txt") fs::copy(entry.path(), lord.path());
  }
  std::ifstream in(demo + "/players.txt", std::ios::binary);
  std::stringstream players;
  players << in.rdbuf();
  std::string text = players.str();
  const std::string name = "`0Demo Warrior|";
  const size_t at = text.find(name);
  if (at == std::string::npos) return "";
  // Offset 6 is the blank in "`0Demo Warrior|": two colour characters, then the four letters of
  // "Demo". It becomes byte 0xff, and the length of the text stays the same.
  text[at + 6] = '\xff';
  const std::string list = module + "/players.txt";
  // The temporary stream closes at the end of this statement, so the list is complete on disk
  // before a program opens it.
  std::ofstream(list, std::ios::binary) << text;
  const auto run = [&](const std::string& where, const std::vector<std::string>& args, const std::string& keys) {
    Child child = SpawnPiped(where, args);
    Send(child.input, keys);
    // Closing the input lets the program see end of file after the last key instead of waiting for
    // more.
    close(child.input);
    ReadToEnd(child.output);
    close(child.output);
    close(child.errors);
    return WaitExit(child.pid) == 0;
  };
  if (!run(lord.path(), {bin + "/make_demo_lord", list, lord.path()}, "")) return "";
  fs::copy(bin + "/welkmo", module);
  fs::copy(bin + "/WelCfg", module);
  // Install (key 2, Enter for the parent directory as LORD's), two pauses, quit.
  if (!run(module, {module + "/WelCfg"}, "2\n  Q") || !fs::exists(module + "/welkmo.dat")) return "";
  if (!run(lord.path(), {bin + "/make_demo_lord", "--residents", list, module}, "")) return "";
  fs::remove(list);
  return module;
}

// Gives -1 when welkmo.dat holds fewer bytes than one configuration record, so that DecodeConfig
// does not read past the end.
int StoredHostDay(const std::string& module_dir) {
  const std::vector<uint8_t> bytes = ReadRawFile(module_dir + "/welkmo.dat");
  if (bytes.size() < ConfigRecord::kSize) return -1;
  return DecodeConfig(bytes.data()).host_day;
}

// The caller owns the three descriptors and must reap the pid. The pipes are close-on-exec so that
// children started later do not keep them open; dup2 clears that flag on the copies at 0, 1 and 2.
Child SpawnPiped(const std::string& dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& env) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    ExecIn(dir, args, env);
  }
  // The parent must give up the child's ends: while it held out[1], reading out[0] would not reach
  // end of file after the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  child.input = in[1];
  child.output = out[0];
  child.errors = err[0];
  return child;
}

namespace {

// A new pseudo-terminal in cooked defaults; `child` gets its master, and a
// pipe for stderr when asked.
void OpenPty(int rows, int columns, int* slave, bool errors_on_pipe, Child* child, int* errors_end,
             const struct termios* modes = nullptr) {
  // The size is set as the terminal is created, so the program finds it from its first query.
  // errors_end is written only when a pipe is asked for; callers preset it to -1, which
  // TakeTerminal takes as "use the terminal".
  int master = -1;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master, slave, nullptr, const_cast<struct termios*>(modes), &size) != 0) std::abort();
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(*slave, F_SETFD, FD_CLOEXEC);
  // Both fields hold the same descriptor, so it must be closed only once.
  child->input = master;
  child->output = master;
  if (errors_on_pipe) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) std::abort();
    child->errors = err[0];
    *errors_end = err[1];
  }
}

// In the child: the terminal as controlling terminal of a new session and
// as stdin and stdout; stderr the pipe or the terminal.
void TakeTerminal(int slave, int errors_end) {
  // The new session has to come first, because only a session leader without a controlling
  // terminal can acquire one.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(errors_end >= 0 ? errors_end : slave, STDERR_FILENO);
}

}  // namespace

// The slave end stays open in the parent and belongs to the caller. As long as it is open, the
// master reports no end when the child exits, and ReadToEnd runs until its deadline.
Child SpawnOnPty(const std::string& dir, const std::vector<std::string>& args, int rows,
                 int columns, int* slave, const std::vector<std::string>& env, bool errors_on_pipe,
                 const struct termios* modes, const std::vector<Inherited>& inherited) {
  Child child;
  int errors_end = -1;
  OpenPty(rows, columns, slave, errors_on_pipe, &child, &errors_end, modes);
  child.pid = fork();
  if (child.pid == 0) {
    TakeTerminal(*slave, errors_end);
    PassOn(inherited);
    ExecIn(dir, args, env);
  }
  if (errors_end >= 0) close(errors_end);
  return child;
}

// Puts a process between the tests and the program, as its parent and as leader of the terminal's
// session. That process sends the program's pid through a pipe, waits for it and passes on its
// exit code, with 124 if a signal ended it. child.pid is the process in between, child.module the
// program.
Child SpawnUnderLord(const std::string& dir, const std::vector<std::string>& args, int* slave,
                     const std::vector<std::string>& env) {
  // If the process in between dies first, the program becomes a child of the tests, which can then
  // still wait for child.module.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  Child child;
  int errors_end = -1;
  OpenPty(24, 80, slave, true, &child, &errors_end);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) std::abort();
  child.pid = fork();
  if (child.pid == 0) {
    TakeTerminal(*slave, errors_end);
    // An ignored signal stays ignored across fork and exec, so the default is restored here for
    // this process and the program: a hangup of the terminal then ends them unless they handle it.
    signal(SIGHUP, SIG_DFL);
    const pid_t module = fork();
    if (module == 0) ExecIn(dir, args, env);
    if (write(report[1], &module, sizeof module) != sizeof module) _exit(125);
    int status = 0;
    waitpid(module, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
  }
  close(errors_end);
  // Without this close the read below would block forever if the child ended before reporting; now
  // it comes up short and module becomes -1.
  close(report[1]);
  if (read(report[0], &child.module, sizeof child.module) != sizeof child.module) child.module = -1;
  close(report[0]);
  return child;
}

// Standard input is /dev/null. With an empty log, output is discarded and stderr arrives on
// child.errors; otherwise both are appended to the log file and child.errors is not set. The
// parent's copy of socket stays open, so the caller must close it before the other side can see
// the connection end.
Child SpawnWithSocket(const std::string& dir, const std::vector<std::string>& args, int socket,
                      int descriptor, const std::string& log, const std::vector<Inherited>& inherited,
                      const std::vector<std::string>& env) {
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) std::abort();
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    if (log.empty()) {
      dup2(null, STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
    } else {
      const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(file, STDOUT_FILENO);
      dup2(file, STDERR_FILENO);
    }
    std::vector<Inherited> passed = inherited;
    passed.push_back({socket, descriptor});
    PassOn(passed);
    ExecIn(dir, args, env);
  }
  close(err[1]);
  if (log.empty()) {
    child.errors = err[0];
  } else {
    close(err[0]);
  }
  return child;
}

// The port is left at 0, so the system picks a free one and parallel tests do not collide;
// getsockname tells which.
int LoopbackListener() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0) {
    std::abort();
  }
  return listener;
}

SocketPair LoopbackPair() {
  const int listener = LoopbackListener();
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) std::abort();
  SocketPair pair;
  pair.bbs = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // One thread can do both sides, because the listener's queue completes the connection before
  // accept4 is called.
  if (connect(pair.bbs, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
  pair.door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return pair;
}

struct termios FreshTerminalModes() {
  struct termios modes {};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
  tcgetattr(slave, &modes);
  close(master);
  close(slave);
  return modes;
}

// Text is added to seen and the whole of it is searched, so a marker split over two reads is
// found. A marker left from an earlier call matches at once; clear seen to wait for a new one.
bool ReadUntil(int fd, std::string_view marker, std::string* seen, double seconds) {
  const double deadline = Seconds() + seconds;
  while (seen->find(marker) == std::string::npos) {
    const double left = deadline - Seconds();
    if (left <= 0) return false;
    struct pollfd ready {fd, POLLIN, 0};
    // The added millisecond rounds up: with 0.0004 s left the timeout is 1, not 0, which would
    // spin.
    if (poll(&ready, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return seen->find(marker) != std::string::npos;
    seen->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// Returns what has arrived by the end of the stream or the deadline, without telling which it was.
// The 100 ms poll bounds how late the deadline is noticed.
std::string ReadToEnd(int fd, double seconds) {
  std::string seen;
  const double deadline = Seconds() + seconds;
  while (Seconds() < deadline) {
    struct pollfd ready {fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  return seen;
}

// A write may take only part of the bytes, so the rest is sent again. If the reader is gone, the
// ignored SIGPIPE turns into a failed write and the remainder is dropped silently.
void Send(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = write(fd, bytes.data(), bytes.size());
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

// Results do not overlap: 0 to 255 is an exit code, 1000 plus the number means a signal, such as
// 1011 for signal 11, and -1 means the time ran out and the child was killed and reaped here.
int WaitExit(pid_t pid, double seconds) {
  const double deadline = Seconds() + seconds;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Seconds() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(10000);
  }
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace welk
