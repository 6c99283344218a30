// Two callers in the demo village at once over Telnet: the launcher serves
// node 1 and node 2 on the loopback, each caller with Debian's telnet client.
// A thief on node 1 robs a safe; its owner, playing on node 2 while the thief
// is still in town, finds the mail and the halved safe, and keeps both.
#include <string>
#include <utility>
#include <vector>

#include "sysop_support.h"

namespace welk::testing {
namespace {

const char kTelnet[] = "/usr/bin/telnet";
constexpr int kThief = 2;  // Grimble the Grey
constexpr int kFirstVillager = 12;
constexpr int32_t kVillagerSafe = 1000;

// A caller at a Telnet client: keys go in, the screen is kept as plain text.
struct Caller {
  Child client;
  std::string screen;  // the bytes received so far

  // Sends `keys`, then reads until `text` shows up on the screen among the
  // new bytes (colour changes may come between its words).
  bool Step(const std::string& keys, const std::string& text) {
    Send(client.input, keys);
    std::string fresh;
    for (int tries = 0; tries < 100; ++tries) {
      if (PlainText(fresh).find(text) != std::string::npos) break;
      ReadUntil(client.output, text, &fresh, 0.2);
    }
    screen += fresh;
    return PlainText(fresh).find(text) != std::string::npos;
  }
  // Each step's keys and the text they must bring; true when all came.
  bool Walk(const std::vector<std::pair<std::string, std::string>>& steps) {
    for (const auto& [keys, text] : steps) {
      if (!Step(keys, text)) return false;
    }
    return true;
  }
  void End() {
    close(client.input);
    screen += ReadToEnd(client.output);
    WaitExit(client.pid);
    close(client.output);
    close(client.errors);
  }
};

class TwoNodesTelnetTest : public DemoVillageTest {
 protected:
  // The demo village with villagers in every other slot, each with gold in
  // the safe of a Small Cottage, while the demo residents' safes are empty:
  // the thief's five draws find a villager's safe (all but certainly) and
  // never one with a security system. The thief plays node 1.
  void SetUp() override {
    DemoVillageTest::SetUp();
    if (HasFatalFailure()) return;
    auto hosts = ReadRecords<HostPlayer>(lord() + "player.dat", kMaxPlayers);
    auto residents = ReadRecords<ResidentRecord>(module() + "wplayer.dat", kMaxPlayers);
    for (ResidentRecord& r : residents) r.safe_gold = 0;
    for (int n = kFirstVillager; n < kMaxPlayers; ++n) {
      HostPlayer villager = hosts[0];
      villager.name = "Villager " + std::to_string(n);
      villager.married_to = -1;
      hosts.push_back(villager);
      ResidentRecord& r = residents[n];
      r.name = villager.name;
      r.owns_house = 1;
      r.house_type = 0;
      r.house_name = "Cottage " + std::to_string(n);
      r.safe_gold = kVillagerSafe;
    }
    CreateRecordFile(lord() + "player.dat", hosts);
    CreateRecordFile(module() + "wplayer.dat", residents);
    WriteInfo(1, kThief);
  }

  // LORD's info.<node> for player `n`.
  void WriteInfo(int node, int n) const {
    WriteTextLines(lord() + "info." + std::to_string(node),
                   {std::to_string(n), "3", "RIP NO", "NO", "60", Host(n).name, "A", "Caller", "0", "0", "0",
                    "FOSSIL", "REGISTERED", "CLEAN MODE OFF"});
  }

  // Starts the launcher for nodes 1 and 2 with the installed welkmo; the port.
  int StartLauncher() {
    launcher_ = SpawnPiped(lord(), {kBin + "/telnet_launcher", "-n", "1", "-n", "2", "-t", "30", "0",
                                    module() + "welkmo", "*"});
    std::string said;
    EXPECT_TRUE(ReadUntil(launcher_.output, "\n", &said)) << said;
    const size_t colon = said.rfind(':');
    return colon == std::string::npos ? 0 : std::stoi(said.substr(colon + 1));
  }
  Caller Connect(int port) { return {SpawnPiped(lord(), {kTelnet, "127.0.0.1", std::to_string(port)}), ""}; }
  void TearDown() override {
    for (int fd : {launcher_.input, launcher_.output, launcher_.errors}) {
      if (fd >= 0) close(fd);
    }
  }
  Child launcher_;
};

TEST_F(TwoNodesTelnetTest, ATheftOnOneNodeReachesTheVictimPlayingOnTheOther) {
  if (access(kTelnet, X_OK) != 0) GTEST_SKIP() << "telnet (Debian package telnet) not installed";
  const int port = StartLauncher();
  ASSERT_GT(port, 0);

  // Node 1: the thief goes from Main Street through the church into the
  // dark area and steals, then waits on Main Street.
  Caller thief = Connect(port);
  ASSERT_TRUE(thief.Walk({{"", "MORE"},
                          {" ", "Where do you wish to go"},
                          {"C", "What do you wish to do?"},
                          {"I", "What's your choice?"},
                          {"S", "deposited the money in your bank"},
                          {" ", "What do you wish to do?"},
                          {"R", "MORE"},
                          {" ", "Where do you wish to go"}}))
      << PlainText(thief.screen);

  // The theft is on disk at once: half the victim's safe, the thief's bank,
  // the evidence and the victim's mail.
  const int16_t victim = Resident(kThief).last_robbed;
  ASSERT_GE(victim, kFirstVillager);
  ASSERT_LT(victim, kMaxPlayers);
  EXPECT_EQ(Resident(victim).safe_gold, kVillagerSafe / 2);
  EXPECT_EQ(Host(kThief).bank, kVillagerSafe / 2);
  const auto mail = ReadTextLines(lord() + "MAIL" + std::to_string(victim) + ".DAT");
  ASSERT_TRUE(mail.has_value());
  bool told = false;
  for (const std::string& line : *mail) told = told || line.find("A theif!  A theif!") != std::string::npos;
  EXPECT_TRUE(told);

  // Node 2: the victim comes in while the thief is still in town and finds
  // the safe halved.
  WriteInfo(2, victim);
  Caller owner = Connect(port);
  ASSERT_TRUE(owner.Walk({{"", "MORE"},
                          {" ", "Where do you wish to go"},
                          {"Y", "What is your wish"},
                          {"W", "You currently have 500 deposited."},
                          {"0\r", "MORE"},
                          {" ", "What is your wish"},
                          {"R", "MORE"},
                          {" ", "Where do you wish to go"}}))
      << PlainText(owner.screen);

  // Both leave; the launcher ends with its two doors.
  owner.Step("R", "");
  thief.Step("R", "");
  EXPECT_EQ(WaitExit(launcher_.pid, 30), 0);
  owner.End();
  thief.End();
  const std::string said = ReadToEnd(launcher_.output);
  EXPECT_NE(said.find("on node 1\n"), std::string::npos) << said;
  EXPECT_NE(said.find("on node 2\n"), std::string::npos) << said;
  // The two write-backs kept the theft: nothing came back, nothing doubled.
  EXPECT_EQ(Resident(victim).safe_gold, kVillagerSafe / 2);
  EXPECT_EQ(Host(kThief).bank, kVillagerSafe / 2);
  EXPECT_EQ(Resident(kThief).last_robbed, victim);
}

}  // namespace
}  // namespace welk::testing
