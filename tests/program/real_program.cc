/*
 * Sets up a game directory for a visit and drives the program as a child process over two pipes,
 * one for keys and one for the screen. Output gathers in screen_, and matched_ marks how far
 * earlier ReadUntil calls got, so prompts must be awaited in the order they appear. Wait reaps the
 * child; the destructor kills and reaps one that was not waited for.
 */
#include "tests/game/real_program.h"

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "common/files.h"

namespace welk::testing {

void InstallForStdioVisits(const std::string& lord_dir, const std::string& module_dir, int node) {
  // Paths are joined without a separator, so both directories must end in a slash.
  std::filesystem::copy_file(std::string(WELK_BIN_DIR) + "/welkmo", module_dir + "welkmo",
                             std::filesystem::copy_options::overwrite_existing);
  const std::string n = std::to_string(node);
  WriteTextLines(lord_dir + "node" + n + ".dat",
                 {"**Seth Able's Node Data System, for node " + n, "BBSTYPE DOOR32",
                  "BBSDROP " + lord_dir});
  WriteTextLines(lord_dir + "door32.sys",
                 {"0", "-1", "38400", "Test BBS", "2", "Bob Smith", "Bob", "100", "60", "1", n});
}

RealVisit::RealVisit(const std::string& program, int node, std::optional<Account> account) {
  int in[2], out[2];
  // Close-on-exec drops the child's spare pipe ends at execl, while the dup2 copies stay open. A
  // leftover write end of the input pipe would keep CloseInput from causing end of input.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const std::string argument = std::to_string(node);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    // The user id goes last, since giving up root first would make the group calls fail.
    if (account && (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0)) {
      _exit(126);
    }
    execl(program.c_str(), "welkmo", argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

RealVisit::~RealVisit() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {input_, output_}) {
    if (fd >= 0) close(fd);
  }
}

bool RealVisit::ReadUntil(const std::string& marker) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // Searching the gathered text, not just the newest chunk, finds a marker split across two
    // reads.
    const size_t found = screen_.find(marker, matched_);
    if (found != std::string::npos) {
      matched_ = found + marker.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd ready{output_, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got <= 0) return false;
    screen_.append(buffer, static_cast<size_t>(got));
  }
}

void RealVisit::Send(const std::string& keys) {
  if (write(input_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("the program stopped reading");
  }
}

void RealVisit::CloseInput() {
  close(input_);
  input_ = -1;
}

int RealVisit::Wait() {
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) return -1;
  // Keeps the destructor from signalling a reaped process id.
  pid_ = -1;
  // Exit codes stop at 255, so SIGKILL (9) gives a distinct 1009.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

void RealVisit::Kill(int signal) { kill(pid_, signal); }

}  // namespace welk::testing
