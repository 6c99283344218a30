// The real welkmo program, started the way a BBS starts a native door: the
// caller on standard input and output (DOOR32, comm type 0), from LORD's
// directory, with the module files beside a copy of the program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/lock_file.h"
#include "tests/game/town_fixture.h"

namespace welk {
namespace {

class ProgramTest : public TownTest {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::string(WELK_BIN_DIR) + "/welkmo", Module("welkmo"));
    WriteTextLines(Lord("node1.dat"),
                   {"**Seth Able's Node Data System, for node 1", "BBSTYPE DOOR32", "BBSDROP " + lord_dir});
    WriteTextLines(Lord("door32.sys"),
                   {"0", "-1", "38400", "Test BBS", "2", "Bob Smith", "Bob", "100", "60", "1", "1"});
    DeleteIfExists(Module("wtime.dat"));
    // Bob ordered a house yesterday with Alice as his spouse; LORD now shows
    // Carol, so the house check sells the house, with two pauses.
    ResidentRecord ordered = BobsSpouseChanged(0, 20);
    ordered.building = 1;
    WriteResident(1, ordered);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {input_, output_}) {
      if (fd >= 0) close(fd);
    }
  }

  void Start() {
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const std::string program = Module("welkmo");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      execl(program.c_str(), "welkmo", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }

  // Reads the caller's screen until `marker` shows, the stream ends or a
  // generous deadline passes.
  bool ReadUntil(const std::string& marker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (screen_.find(marker) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(output_, buffer, sizeof buffer);
      if (got <= 0) return false;
      screen_.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }

  void Send(const std::string& keys) {
    ASSERT_EQ(write(input_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int Wait() {
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  // What every end leaves: the day's maintenance done and Bob's records back.
  void ExpectVisitStored() {
    const std::string day = ReadText(Module("wtime.dat"));
    EXPECT_TRUE(HasShape(day, "####\r\n####-##-##\r\n")) << day;
    const ResidentRecord bob = Resident(1);
    EXPECT_EQ(bob.building, 0);  // yesterday's order is finished...
    EXPECT_EQ(bob.bank_gold, 21);
    EXPECT_EQ(bob.name, "Bob");  // ...and the house check's refresh stored
    EXPECT_EQ(bob.host_level, 3);
    EXPECT_EQ(Host(1).gold, 1000 + 1500 + 21);  // the sale's payout
    EXPECT_EQ(Config().host_dir, lord_dir);
    for (const char* file : {"wplayer.dat", "welkmo.dat", "wtime.dat"}) {
      EXPECT_FALSE(FileExists(LockName(Module(file)))) << file;
    }
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string screen_;
};

TEST_F(ProgramTest, AVisitThroughStandardIoEndsWithTheEndOfInput) {
  Start();
  ASSERT_TRUE(ReadUntil("Thanks also to all those who put in bug reports!")) << screen_;
  EXPECT_NE(screen_.find("LORD Welkmore   "), std::string::npos);
  Send("xa");
  ASSERT_TRUE(ReadUntil("You sold your house for")) << screen_;
  close(input_);
  input_ = -1;
  EXPECT_EQ(Wait(), 0);
  ExpectVisitStored();
  EXPECT_FALSE(FileExists(Lord("ERROR.LOG")));
}

TEST_F(ProgramTest, ATerminationSignalDuringTheVisitStillStoresTheRecords) {
  Start();
  ASSERT_TRUE(ReadUntil("Thanks also to all those who put in bug reports!")) << screen_;
  Send("xa");
  ASSERT_TRUE(ReadUntil("You sold your house for")) << screen_;
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(Wait(), 0);
  ExpectVisitStored();
}

}  // namespace
}  // namespace welk
