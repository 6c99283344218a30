// telnet_launcher: lets a sysop (or a test) play a door over Telnet the way
// a Linux BBS that passes an inherited socket starts it, on one node or on
// several at once.
//
//   telnet_launcher [-n NODE]... [-t MINUTES] PORT [PROGRAM [ARG...]]
//
// Listens on 127.0.0.1:PORT (0 picks a free port; the port is printed) and
// serves one caller on each node given with -n (node 1 when none is given):
// each connection takes the next node in order, while the doors of earlier
// nodes go on running, so two callers can be in the same game at once. For
// each connection it writes the BBS's drop file door32.sys (comm type 2, the
// socket's descriptor, the minutes left) and runs PROGRAM in the current
// directory - LORD's directory - with the socket inherited and stdin/stdout
// on /dev/null. PROGRAM defaults to the welkmo beside this launcher, started
// as "welkmo NODE"; an ARG of "*" is replaced by the node number, as in
// LORD's module list.
//
// Where the drop file goes is LORD's node file node<NODE>.dat's to say, as
// on a real BBS: a DOOR32 node file of the sysop's own keeps its BBSDROP and
// is never changed. When there is none, the launcher writes its own, naming
// bbs/node<NODE>/ below the current directory, one drop directory per node
// so that two nodes never share a drop file. A node file of another BBSTYPE
// is refused before anything is written.
//
// Ends when the last door has ended. Exit code: the first door's that did not
// end with 0, or 0; 1 when the launcher itself failed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kit/control_file.h"
#include "store/files.h"

namespace {

constexpr char kNodeFileHeader[] = "**Welkmore telnet launcher node data";
constexpr char kUsage[] = "usage: telnet_launcher [-n NODE 0-255]... [-t MINUTES] PORT [PROGRAM [ARG...]]";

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

// One node the launcher serves: where its drop file goes, and whether the
// launcher writes the node file itself.
struct Node {
  int number = 1;
  std::string node_file;   // node<N>.dat in the current directory
  bool own_node_file = true;
  std::string drop_file;   // the door32.sys the door will read
};

// Decides where node `number`'s drop file goes; an error text when the node
// file there is the sysop's and not one for DOOR32.SYS.
std::string PlanNode(int number, Node* node) {
  node->number = number;
  node->node_file = "node" + std::to_string(number) + ".dat";
  const std::string own_drop = welk::CurrentDirectory() + "bbs/node" + std::to_string(number) + "/";
  node->own_node_file = true;
  node->drop_file = own_drop + "door32.sys";
  if (!welk::FileExists(node->node_file)) return "";
  const auto lines = welk::ReadTextLines(node->node_file);
  if (!lines) return "cannot read " + node->node_file;
  if (!lines->empty() && (*lines)[0].rfind(kNodeFileHeader, 0) == 0) return "";
  const welk::ControlFile control = welk::ParseControlFile(*lines);
  if (control.type != welk::DropFileType::kDoor32) {
    return node->node_file + " here is LORD's node file for BBSTYPE " + control.type_text +
           ", not DOOR32: run with another -n NODE.";
  }
  node->own_node_file = false;
  node->drop_file = welk::DropFilePath(control);
  return "";
}

// Writes the node's drop file (and its node file when it is the launcher's)
// for a caller on descriptor `caller`.
void WriteDropFiles(const Node& node, int caller, int minutes) {
  const std::string number = std::to_string(node.number);
  std::filesystem::create_directories(std::filesystem::path(node.drop_file).parent_path());
  welk::WriteTextLines(node.drop_file,
                       {"2", std::to_string(caller), "38400", "Welkmore telnet launcher", "1",
                        "Telnet Tester", "Tester", "100", std::to_string(minutes), "1", number});
  if (node.own_node_file) {
    welk::WriteTextLines(welk::ResolveFileName(node.node_file),
                         {std::string(kNodeFileHeader) + ", for node " + number, "BBSTYPE DOOR32",
                          "BBSDROP " + std::filesystem::path(node.drop_file).parent_path().string()});
  }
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
      listen(listener, 4) != 0) {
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

// Starts `command` with the socket `caller` inherited; the child's id, or -1.
pid_t StartDoor(std::vector<std::string> command, int caller) {
  const pid_t child = fork();
  if (child != 0) return child;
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

int ExitCodeOf(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> numbers;
  int minutes = 60;
  int option = 0;
  while ((option = getopt(argc, argv, "+n:t:")) != -1) {
    int number = 0;
    if (option == 'n' && ParseCount(optarg, 0, 255, &number)) {
      numbers.push_back(number);
      continue;
    }
    if (option == 't' && ParseCount(optarg, 0, 32767, &minutes)) continue;
    return Fail(kUsage);
  }
  if (numbers.empty()) numbers.push_back(1);
  int port = 0;
  if (optind >= argc || !ParseCount(argv[optind], 0, 65535, &port)) return Fail(kUsage);
  const std::vector<std::string> program(argv + optind + 1, argv + argc);

  std::vector<Node> nodes(numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (numbers[j] == numbers[i]) return Fail("node " + std::to_string(numbers[i]) + " is given twice.");
    }
    if (const std::string error = PlanNode(numbers[i], &nodes[i]); !error.empty()) return Fail(error);
  }

  const int listener = Listen(port);
  if (listener < 0) return Fail("cannot listen on 127.0.0.1:" + std::to_string(port));
  std::printf("Listening on 127.0.0.1:%d\n", BoundPort(listener));
  std::fflush(stdout);

  std::vector<pid_t> doors;
  int result = 0;
  for (const Node& node : nodes) {
    int caller = -1;
    do {
      caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (caller < 0 && errno == EINTR);
    if (caller < 0) {
      result = Fail("accept failed");
      break;
    }
    const std::string number = std::to_string(node.number);
    std::vector<std::string> command;
    for (const std::string& arg : program) command.push_back(arg == "*" ? number : arg);
    if (command.empty()) command = {welk::ProgramDirectory() + "welkmo", number};
    try {
      WriteDropFiles(node, caller, minutes);
    } catch (const std::exception& error) {
      close(caller);
      result = Fail(std::string("cannot write the drop files: ") + error.what());
      break;
    }
    const pid_t child = StartDoor(command, caller);
    close(caller);
    if (child < 0) {
      result = Fail("fork failed");
      break;
    }
    doors.push_back(child);
    std::printf("Started %s as process %d on node %s\n", command[0].c_str(), static_cast<int>(child),
                number.c_str());
    std::fflush(stdout);
  }
  close(listener);
  for (const pid_t door : doors) {
    const int code = ExitCodeOf(door);
    if (result == 0) result = code;
  }
  return result;
}
