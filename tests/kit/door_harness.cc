#include "tests/kit/door_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace welk {
namespace {

// A child that ends while we still write to it must not end the tests.
const bool kPipeSignalIgnored = (signal(SIGPIPE, SIG_IGN), true);

double Seconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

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

}  // namespace

LordDir::LordDir() {
  char pattern[] = "/tmp/welk-door-XXXXXX";
  path_ = mkdtemp(pattern);
}

LordDir::~LordDir() { std::filesystem::remove_all(path_); }

void LordDir::Write(const std::string& name, const std::vector<std::string>& lines) const {
  std::ofstream file(path_ + "/" + name, std::ios::binary);
  for (const std::string& line : lines) file << line << "\r\n";
}

void LordDir::WriteDoor32(const std::string& comm, const std::string& handle,
                          const std::string& minutes) const {
  Write("node1.dat", {"**Seth Able's Node Data System, for node 1", "BBSTYPE DOOR32", "BBSDROP " + path_});
  Write("door32.sys", {comm, handle, "38400", "Test BBS", "1", "Real Name", "Tester", "100", minutes, "1", "1"});
}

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
  close(in[0]);
  close(out[1]);
  close(err[1]);
  child.input = in[1];
  child.output = out[0];
  child.errors = err[0];
  return child;
}

Child SpawnOnPty(const std::string& dir, const std::vector<std::string>& args, int rows,
                 int columns, int* slave, const std::vector<std::string>& env) {
  int master = -1;
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master, slave, nullptr, nullptr, &size) != 0) std::abort();
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(*slave, F_SETFD, FD_CLOEXEC);
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    setsid();
    ioctl(*slave, TIOCSCTTY, 0);
    dup2(*slave, STDIN_FILENO);
    dup2(*slave, STDOUT_FILENO);
    dup2(*slave, STDERR_FILENO);
    ExecIn(dir, args, env);
  }
  child.input = master;
  child.output = master;
  return child;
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

bool ReadUntil(int fd, std::string_view marker, std::string* seen, double seconds) {
  const double deadline = Seconds() + seconds;
  while (seen->find(marker) == std::string::npos) {
    const double left = deadline - Seconds();
    if (left <= 0) return false;
    struct pollfd ready {fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return seen->find(marker) != std::string::npos;
    seen->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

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

void Send(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = write(fd, bytes.data(), bytes.size());
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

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
