// Running the test door, the launcher or the real welkmo as a child process
// for the kit's tests, the ways BBSes start doors: a temporary LORD-like
// directory (or the demo village with the module installed), pipes, a
// pseudo-terminal, an inherited socket, a stand-in for LORD as the parent;
// reads that wait for an expected text with a deadline, and the exit status.
#ifndef WELKMORE_TESTS_KIT_DOOR_HARNESS_H_
#define WELKMORE_TESTS_KIT_DOOR_HARNESS_H_

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

namespace welk {

inline const std::string kTestDoor = std::string(WELK_BIN_DIR) + "/kit_test_door";
inline const std::string kLauncher = std::string(WELK_BIN_DIR) + "/telnet_launcher";

// A temporary directory, removed with everything in it at the end.
class LordDir {
 public:
  LordDir();
  ~LordDir();
  LordDir(const LordDir&) = delete;
  LordDir& operator=(const LordDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a text file, lines ended with `line_end`.
  void Write(const std::string& name, const std::vector<std::string>& lines,
             const std::string& line_end = "\r\n") const;
  // node1.dat for DOOR32 with the drop file here, and door32.sys with comm
  // type `comm`, handle `handle` and `minutes` left.
  void WriteDoor32(const std::string& comm = "0", const std::string& handle = "-1",
                   const std::string& minutes = "60") const;

 private:
  std::string path_;
};

// LORD's demo village in `lord` with the module installed in its welkmo/
// directory by the real WelCfg, as a sysop sets it up, and the demo
// residents moved in. Player 0 (node 1), "Demo" + 0xFF (CP437's no-break
// space) + "Warrior", has a house, so a visit reaches Main Street.
// Returns the module directory, "" when it failed.
std::string MakeVillage(const LordDir& lord);

// The last LORD day the module stored in the village's welkmo.dat, which
// only the exit's write-back stores.
int StoredHostDay(const std::string& module_dir);

// A child with its standard streams on pipes (or all three on a pty).
struct Child {
  pid_t pid = -1;
  int input = -1;   // what the child reads (stdin, or the pty master)
  int output = -1;  // what it writes to stdout (or the pty master)
  int errors = -1;  // its stderr (-1 on a pty)
  pid_t module = -1;  // the door a stand-in for LORD started (SpawnUnderLord)
};

// Starts `args` in `dir` with stdin, stdout and stderr on pipes. `env` adds
// NAME=VALUE settings to the environment.
Child SpawnPiped(const std::string& dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {});

// A descriptor a BBS lets its door inherit (a listening socket, the
// caller's socket, a file of its own): `fd` here is descriptor `as` in the
// child, without close-on-exec.
struct Inherited {
  int fd;
  int as;
};

// Starts `args` in `dir` on a new pseudo-terminal of `rows` x `columns` as
// its controlling terminal, in the C library's cooked defaults (or in
// `modes`). `slave` receives a descriptor of the terminal kept open here, so
// its mode can be read after the child has ended. With `errors_on_pipe`
// stderr is a pipe (Synchronet), else the terminal too (ENiGMA, WWIV).
Child SpawnOnPty(const std::string& dir, const std::vector<std::string>& args, int rows,
                 int columns, int* slave, const std::vector<std::string>& env = {},
                 bool errors_on_pipe = false, const struct termios* modes = nullptr,
                 const std::vector<Inherited>& inherited = {});

// As SpawnOnPty with stderr on a pipe, but the child on the terminal is a
// stand-in for LORD: it starts `args` as its own child (the module, in its
// process group) and waits for it; a signal LORD does not handle ends it.
// The test process becomes the subreaper of the module, so that once LORD
// is gone WaitExit(child.module) gives the module's exit code.
Child SpawnUnderLord(const std::string& dir, const std::vector<std::string>& args, int* slave,
                     const std::vector<std::string>& env = {});

// Starts `args` in `dir` the way Synchronet starts a socket door: stdin and
// stdout on /dev/null, stderr a pipe, and `socket` inherited as descriptor
// `descriptor`. With a `log` file named, the way WWIV does: stdin on
// /dev/null, stdout and stderr appended to the log (`errors` is then -1),
// and the `inherited` descriptors besides.
Child SpawnWithSocket(const std::string& dir, const std::vector<std::string>& args, int socket,
                      int descriptor, const std::string& log = "", const std::vector<Inherited>& inherited = {},
                      const std::vector<std::string>& env = {});

// A TCP socket listening on a free loopback port, as a BBS's Telnet port.
int LoopbackListener();

// A connected loopback TCP pair: `door` for the child, `bbs` for the test.
struct SocketPair {
  int door = -1;
  int bbs = -1;
};
SocketPair LoopbackPair();

// The modes a new pseudo-terminal starts in (the C library's cooked
// defaults), from a terminal of its own: a child may already have changed
// its terminal by the time a test could look.
struct termios FreshTerminalModes();

// Appends what `fd` delivers to `*seen` until it contains `marker` (true),
// or the stream ends or `seconds` pass (false).
bool ReadUntil(int fd, std::string_view marker, std::string* seen, double seconds = 10);

// Everything `fd` delivers until it ends (or `seconds` pass).
std::string ReadToEnd(int fd, double seconds = 10);

// Writes all of `bytes` to `fd`.
void Send(int fd, std::string_view bytes);

// Waits for the child and returns its exit code, or 1000 + the signal that
// killed it; a child still running after `seconds` is killed (-1).
int WaitExit(pid_t pid, double seconds = 10);

}  // namespace welk

#endif  // WELKMORE_TESTS_KIT_DOOR_HARNESS_H_
