// The real welkmo program started the way a BBS starts a native door: the
// caller on standard input and output (DOOR32.SYS with comm type 0), run from
// LORD's directory (the current directory), the program file lying in the
// module directory.
#ifndef WELKMORE_TESTS_GAME_REAL_PROGRAM_H_
#define WELKMORE_TESTS_GAME_REAL_PROGRAM_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace welk::testing {

// Copies the built welkmo into `module_dir` and writes node<node>.dat and
// door32.sys for a stdio caller into `lord_dir`.
void InstallForStdioVisits(const std::string& lord_dir, const std::string& module_dir, int node);

// The account a program runs under (the node's, not the test's).
struct Account {
  uid_t uid;
  gid_t gid;
};

class RealVisit {
 public:
  // Starts `program` with the node argument; its standard error goes nowhere.
  // With `account` (the test being root) it runs under that account.
  RealVisit(const std::string& program, int node, std::optional<Account> account = std::nullopt);
  ~RealVisit();  // kills a program still running
  RealVisit(const RealVisit&) = delete;
  RealVisit& operator=(const RealVisit&) = delete;

  // Reads the caller's screen until `marker` shows after what was already
  // matched (a later occurrence), the stream ends or 30 s pass.
  bool ReadUntil(const std::string& marker);
  void Send(const std::string& keys);
  void CloseInput();
  // The exit code, or 1000 + the signal that ended the program.
  int Wait();
  void Kill(int signal);

  const std::string& screen() const { return screen_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string screen_;
  size_t matched_ = 0;  // where the next ReadUntil starts looking
};

}  // namespace welk::testing

#endif  // WELKMORE_TESTS_GAME_REAL_PROGRAM_H_
