// The real welkmo program, started the way a BBS starts a native door: the
// caller on standard input and output (DOOR32, comm type 0), from LORD's
// directory, with the module files beside a copy of the program.
#include <signal.h>

#include <gtest/gtest.h>

#include "store/files.h"
#include "store/lock_file.h"
#include "tests/fixtures/real_program.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

class ProgramTest : public TownTest {
 protected:
  void SetUp() override {
    testing::InstallForStdioVisits(lord_dir, module_dir, 1);
    DeleteIfExists(Module("wtime.dat"));
    // Bob ordered a house yesterday with Alice as his spouse; LORD now shows
    // Carol, so the house check sells the house, with two pauses.
    ResidentRecord ordered = BobsSpouseChanged(0, 20);
    ordered.building = 1;
    WriteResident(1, ordered);
  }

  // What every end leaves: the day's maintenance done and Bob's records back.
  void ExpectVisitStored() {
    const std::string day = ReadText(Module("wtime.dat"));
    EXPECT_TRUE(HasShape(day, "####\r\n####-##-##\r\n")) << day;
    const ResidentRecord bob = Resident(1);
    EXPECT_EQ(bob.building, 0);  // yesterday's order is finished...
    EXPECT_EQ(bob.house_type, kNoHouse);  // ...the house sold with the day's interest...
    EXPECT_EQ(bob.bank_gold, 0);
    EXPECT_EQ(bob.name, "Bob");  // ...and the house check's refresh stored
    EXPECT_EQ(bob.host_level, 3);
    EXPECT_EQ(Host(1).gold, 1000 + 1500 + 21);  // the sale's payout, the bank's 20 and a day's 5%
    EXPECT_EQ(Config().host_dir, lord_dir);
    for (const char* file : {"wplayer.dat", "welkmo.dat", "wtime.dat"}) {
      EXPECT_FALSE(FileExists(LockName(Module(file)))) << file;
    }
  }
};

TEST_F(ProgramTest, AVisitThroughStandardIoEndsWithTheEndOfInput) {
  testing::RealVisit visit(Module("welkmo"), 1);
  ASSERT_TRUE(visit.ReadUntil("Thanks also to all those who put in bug reports!")) << visit.screen();
  EXPECT_NE(visit.screen().find("LORD Welkmore   "), std::string::npos);
  visit.Send("xa");
  ASSERT_TRUE(visit.ReadUntil("You sold your house for")) << visit.screen();
  visit.CloseInput();
  EXPECT_EQ(visit.Wait(), 0);
  ExpectVisitStored();
  EXPECT_FALSE(FileExists(Lord("ERROR.LOG")));
}

TEST_F(ProgramTest, ATerminationSignalDuringTheVisitStillStoresTheRecords) {
  testing::RealVisit visit(Module("welkmo"), 1);
  ASSERT_TRUE(visit.ReadUntil("Thanks also to all those who put in bug reports!")) << visit.screen();
  visit.Send("xa");
  ASSERT_TRUE(visit.ReadUntil("You sold your house for")) << visit.screen();
  visit.Kill(SIGTERM);
  EXPECT_EQ(visit.Wait(), 0);
  ExpectVisitStored();
}

}  // namespace
}  // namespace welk
