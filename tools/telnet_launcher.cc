// telnet_launcher: lets a sysop (or a test) play a door over Telnet the way
// a Linux BBS that passes an inherited socket starts it.
//
//   telnet_launcher [-n NODE] [-t MINUTES] PORT [PROGRAM [ARG...]]
//
// Listens on 127.0.0.1:PORT (0 picks a free port; the port is printed),
// accepts one connection, writes door32.sys (comm type 2, the socket's
// descriptor, the minutes left) and node<NODE>.dat (BBSTYPE DOOR32, BBSDROP
// this directory) into the current directory - LORD's directory - and runs
// PROGRAM there with the socket inherited and stdin/stdout on /dev/null.
// PROGRAM defaults to the welkmo beside this launcher, started as
// "welkmo NODE"; an ARG of "*" is replaced by the node number, as in LORD's
// module list. Waits for the door and exits with its exit code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/files.h"

namespace {

constexpr char kNodeFileHeader[] = "**Welkmore telnet launcher node data";

int Fail(const std::string& text) {
  std::fprintf(stderr, "telnet_launcher: %s\n", text.c_str());
  return 1;
}

bool ParseCount(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < low || number > high) return false;
  *value = static_cast<int>(number);
  return true;
}

// The node file is the sysop's own when the launcher did not write it.
bool ForeignNodeFile(const std::string& name) {
  if (!welk::FileExists(name)) return false;
  const auto first = welk::ReadFirstLine(welk::ResolveFileName(name));
  return !first || first->rfind(kNodeFileHeader, 0) != 0;
}

int Listen(int port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

int BoundPort(int listener) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
  int node = 1;
  int minutes = 60;
  int option = 0;
  while ((option = getopt(argc, argv, "+n:t:")) != -1) {
    if (option == 'n' && ParseCount(optarg, 0, 255, &node)) continue;
    if (option == 't' && ParseCount(optarg, 0, 32767, &minutes)) continue;
    return Fail("usage: telnet_launcher [-n NODE 0-255] [-t MINUTES] PORT [PROGRAM [ARG...]]");
  }
  int port = 0;
  if (optind >= argc || !ParseCount(argv[optind], 0, 65535, &port)) {
    return Fail("usage: telnet_launcher [-n NODE 0-255] [-t MINUTES] PORT [PROGRAM [ARG...]]");
  }
  const std::string node_text = std::to_string(node);
  std::vector<std::string> command;
  if (optind + 1 < argc) {
    for (int i = optind + 1; i < argc; ++i) command.push_back(argv[i] == std::string("*") ? node_text : argv[i]);
  } else {
    command = {welk::ProgramDirectory() + "welkmo", node_text};
  }
  const std::string node_file = "node" + node_text + ".dat";
  if (ForeignNodeFile(node_file)) {
    return Fail(node_file + " here is not the launcher's; run with another -n NODE.");
  }

  const int listener = Listen(port);
  if (listener < 0) return Fail("cannot listen on 127.0.0.1:" + std::to_string(port));
  std::printf("Listening on 127.0.0.1:%d\n", BoundPort(listener));
  std::fflush(stdout);
  const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (caller < 0) return Fail("accept failed");

  try {
    welk::WriteTextLines(welk::ResolveFileName("door32.sys"),
                         {"2", std::to_string(caller), "38400", "Welkmore telnet launcher", "1",
                          "Telnet Tester", "Tester", "100", std::to_string(minutes), "1", node_text});
    welk::WriteTextLines(welk::ResolveFileName(node_file),
                         {std::string(kNodeFileHeader) + ", for node " + node_text, "BBSTYPE DOOR32",
                          "BBSDROP " + welk::CurrentDirectory()});
  } catch (const std::exception& error) {
    return Fail(std::string("cannot write the drop files: ") + error.what());
  }

  const pid_t child = fork();
  if (child < 0) return Fail("fork failed");
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (null > STDERR_FILENO) close(null);
    fcntl(caller, F_SETFD, 0);  // the door inherits the socket
    std::vector<char*> args;
    for (std::string& arg : command) args.push_back(arg.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::fprintf(stderr, "telnet_launcher: cannot run %s\n", args[0]);
    _exit(127);
  }
  close(caller);
  std::printf("Started %s as process %d\n", command[0].c_str(), static_cast<int>(child));
  std::fflush(stdout);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
