// Each calendar day is given once whatever the clocks do: real welkmo
// visits on clocks faked by libfaketime (Debian package libfaketime) that
// go back a day, a minute over midnight, run a minute apart on two nodes,
// or follow a stored day a year ahead. The bank's interest and the thugs'
// mails count the days given.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/files.h"
#include "store/mail.h"
#include "store/record_io.h"
#include "game/day_change.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

const char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
constexpr int kThugVictim = 5;  // outgrew the town: a thug mail every day given

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class DayClockTest : public TownTest {
 protected:
  void SetUp() override {
    for (int node : {1, 2}) {
      testing::InstallForStdioVisits(lord_dir, module_dir, node);
      WriteTextLines(Lord("info." + std::to_string(node)), {"1", "3", "RIP NO", "NO", "60", "Bob"});
    }
  }

  // A town whose last day given was `stored` ("YYYY-MM-DD").
  void FreshTown(const std::string& stored) {
    ResidentRecord victim = FreshResident();
    victim.host_level = 9;
    victim.bank_gold = 1000;
    std::vector<ResidentRecord> residents(kMaxPlayers, FreshResident());
    residents[kThugVictim] = victim;
    CreateRecordFile(Module("wplayer.dat"), residents);
    const LocalTime day{std::stoi(stored.substr(0, 4)), std::stoi(stored.substr(5, 2)),
                        std::stoi(stored.substr(8, 2))};
    WriteTextLines(Module("wtime.dat"), {DayKey(day), DateLine(day)});
    for (const std::string& file : {MailFileName(kThugVictim), std::string("ERROR.LOG")}) DeleteIfExists(Lord(file));
  }

  // One visit on `node` whose clock shows `when` ("YYYY-MM-DD hh:mm:ss"):
  // past the version screen to Main Street and out again.
  void Visit(int node, const std::string& when) {
    SCOPED_TRACE(when);
    testing::RealVisit visit(Module("welkmo"), node, std::nullopt,
                             {std::string("LD_PRELOAD=") + kFakeTime, "FAKETIME=@" + when,
                              "FAKETIME_DONT_FAKE_MONOTONIC=1", "ASAN_OPTIONS=verify_asan_link_order=0"});
    ASSERT_TRUE(visit.ReadUntil("bug reports!")) << visit.screen();
    visit.Send(" ");
    ASSERT_TRUE(visit.ReadUntil("Where do you wish to go")) << visit.screen();
    visit.Send("r ");  // and the pause after it
    EXPECT_EQ(visit.WaitAtMost(20), 0) << visit.screen();
  }

  int Mails() const { return static_cast<int>(Count(ReadText(Lord(MailFileName(kThugVictim))), "Welkmore Thugs")); }
};

TEST_F(DayClockTest, EachCalendarDayIsGivenOnceWhateverTheClocksDo) {
  if (access(kFakeTime, R_OK) != 0) GTEST_SKIP() << "libfaketime not installed";
  struct Start {
    int node;
    std::string when;
  };
  struct Case {
    std::string name;
    std::string stored;  // the last day given before the first visit
    std::vector<Start> visits;
    int behind_logged;  // ERROR.LOG's entries for a clock behind the day given
    int ahead_logged;   // ... for a stored day far ahead
  };
  const Case cases[] = {
      {"set back a day and put right",
       "2027-02-28",
       {{1, "2027-03-01 12:00:00"}, {1, "2027-02-28 12:00:00"}, {1, "2027-02-28 12:10:00"},
        {1, "2027-03-01 12:20:00"}},
       1,
       0},
      {"back a minute over midnight",
       "2027-03-01",
       {{1, "2027-03-02 00:00:30"}, {1, "2027-03-01 23:59:50"}, {1, "2027-03-02 00:00:40"}},
       1,
       0},
      {"two nodes a minute apart over midnight",
       "2027-03-01",
       {{1, "2027-03-02 00:00:20"}, {2, "2027-03-01 23:59:25"}, {1, "2027-03-02 00:00:50"},
        {2, "2027-03-01 23:59:55"}, {2, "2027-03-02 00:00:05"}, {1, "2027-03-02 00:01:30"}},
       1,
       0},
      {"a stored date a year ahead", "2028-03-02", {{1, "2027-03-02 12:00:00"}, {2, "2027-03-02 13:00:00"}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshTown(c.stored);
    for (const Start& start : c.visits) Visit(start.node, start.when);
    EXPECT_EQ(Resident(kThugVictim).bank_gold, 1050) << "the interest of one day";
    EXPECT_EQ(Mails(), 1);
    const std::string log = ReadText(Lord("ERROR.LOG"));
    EXPECT_EQ(static_cast<int>(Count(log, "is earlier than the day already given")), c.behind_logged) << log;
    EXPECT_EQ(static_cast<int>(Count(log, "more than a day after the clock's")), c.ahead_logged) << log;
    if (c.behind_logged > 0) {
      // Both dates named: the clock's and the day given.
      EXPECT_NE(log.find(c.stored == "2027-02-28" ? "2027-02-28 is earlier than the day already given, 2027-03-01"
                                                  : "2027-03-01 is earlier than the day already given, 2027-03-02"),
                std::string::npos)
          << log;
    }

    // The next calendar day is still given, once.
    const std::string next = c.stored == "2027-02-28" ? "2027-03-02" : "2027-03-03";
    Visit(1, next + " 09:00:00");
    Visit(2, next + " 09:05:00");
    EXPECT_EQ(Resident(kThugVictim).bank_gold, 1102) << "the interest of two days";
    EXPECT_EQ(Mails(), 2);
    EXPECT_EQ(ReadText(Module("wtime.dat")).substr(ReadText(Module("wtime.dat")).find('\n') + 1), next + "\r\n");
  }
}

}  // namespace
}  // namespace welk
