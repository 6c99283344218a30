// The First Bank: the teller's screen, deposits and withdrawals of the
// caller's own account (never the spouse's, never mailed), the 2 billion
// limit of its sign, and the way out.
#include "town/first_bank.h"

#include <gtest/gtest.h>

#include "town/real_estate_office.h"

#include "tests/fixtures/house_fixture.h"

namespace welk {
namespace {

// The teller's screen for the given gold on hand and in the bank.
std::string Teller(const std::string& hand, const std::string& bank) {
  // The text is matched character by character against the plain output, so every space, line end
  // and spelling has to equal the bank's own screen. It ends right after the prompt, where the
  // typed key follows.
  return "\r\n\r\n  First Bank of Welkmore\r\n-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n\r\n"
         "  You enter the massive building and see quite a line ahead of you.  After\r\n"
         "  waiting almost an hour you finally get to an open teller and she asks what\r\n"
         "  it is that you wish to do.  You notice behind her a sign that says 'all\r\n"
         "  accounts containing less than 100,000,000 gold will draw 5% interested daily.\r\n"
         "  There is a 2 billion gold limit to the ammount of gold storable.\r\n\r\n"
         "  Gold in Hand:" + hand + "  Gold in Bank:" + bank + "\r\n\r\n"
         "  (D)eposit Gold              (W)ithdraw Gold\r\n"
         "  (R)eturn to Main Street\r\n\r\n"
         "\"How may I help you?\" [R]: ";
}
constexpr char kGoodbye[] = "\"Ok, come back again should you wish our services!\"\r\n";

// Adds nothing to HouseTest; the subclass only gives these tests a suite name of their own.
class FirstBankTest : public HouseTest {};

TEST_F(FirstBankTest, AnyKeyButDOrWLeavesWithTheGoodbye) {
  // Both cases of the letter, an unrelated key and Enter are all echoed as R, the default shown in
  // the prompt.
  for (const char* key : {"R", "r", "x", "\r"}) {
    SCOPED_TRACE(key);
    MoveIn();
    MemEnv env(std::string(key) + " ");
    auto game = LoadedGame(env);
    FirstBank(*game);
    // An exact match of the whole output, so a second screen or an extra line would fail.
    EXPECT_EQ(env.PlainOutput(), Teller("1000", "300") + "R\r\n" + kGoodbye + std::string(kPause));
    EXPECT_TRUE(env.keys.empty());
  }
}

// Each case starts with 1000 on hand and 300 in the bank. An amount of 1 means everything: "d1"
// moves all 1000 and leaves 0 and 1300, while "w1" empties the account and leaves 1300 and 0.
TEST_F(FirstBankTest, MovesOfTheAccountLeaveTheSpouseAlone) {
  struct Case {
    const char* name;
    const char* keys;
    std::string result;  // the lines after the amount and its blank line
    int32_t gold, bank_gold;
    std::string hand_after, bank_after;
  };
  const Case cases[] = {
      {"deposit", "D700\r ", "\r\n700 gold deposited.   1000 gold currently in bank.\r\n", 300, 1000, "300",
       "1000"},
      {"deposit 1 = all on hand", "d1\r ", "\r\n1000 gold deposited.   1300 gold currently in bank.\r\n", 0, 1300,
       "0", "1300"},
      {"withdraw", "W120\r ", "\r\n120 gold withdrawn.   180 gold remains in the bank.\r\n", 1120, 180, "1120",
       "180"},
      {"withdraw 1 = the whole balance", "w1\r ", "\r\n300 gold withdrawn.   0 gold remains in the bank.\r\n",
       1300, 0, "1300", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoveIn();
    DeleteIfExists(Lord("MAIL2.DAT"));
    // Snapshot of the spouse's record after MoveIn, compared in full at the end.
    const ResidentRecord carol = Resident(2);
    MemEnv env(std::string(c.keys) + "R ");
    auto game = LoadedGame(env);
    FirstBank(*game);
    const std::string plain = env.PlainOutput();
    // Cuts off the menu letter in front and the Enter and pause key behind, so "D700\r " gives
    // "700", the amount echoed on the screen.
    const std::string typed = std::string(c.keys).substr(1, std::string(c.keys).size() - 3);
    EXPECT_NE(plain.find(typed + "\r\n\r\n" + c.result + std::string(kPause) + Teller(c.hand_after, c.bank_after) + "R\r\n"),
              std::string::npos)
        << plain;
    EXPECT_EQ(Host(1).gold, c.gold);
    EXPECT_EQ(Resident(1).bank_gold, c.bank_gold);
    // The safe is separate from the bank account, and no move at the teller may touch it.
    EXPECT_EQ(Resident(1).safe_gold, 600);
    // The loaded tables must follow the disk, or later readers of them would see the old balances.
    EXPECT_EQ(game->resident_table[1].bank_gold, c.bank_gold);
    EXPECT_EQ(game->host_table[1].gold, c.gold);
    EXPECT_EQ(Encode(Resident(2)), Encode(carol));
    EXPECT_FALSE(FileExists(Lord("MAIL2.DAT")));
  }
}

// Both limits may be reached but not passed. The account takes 1000 on top of 1,999,999,000 but
// not 1001. The purse ends at 2,147,483,647, the largest int32_t, so 2,147,483,000 can take 647
// but not 648.
TEST_F(FirstBankTest, TheSignsLimitTheLargestPurseAndZero) {
  struct Case {
    const char* name;
    int32_t gold, bank_gold;
    const char* keys;
    // Withdrawing 0 is answered with one line end fewer than the other amounts, so the line ends
    // are part of each case.
    const char* after;  // after the amount and its line end; a pause follows
    int32_t gold_after, bank_after;
  };
  const Case cases[] = {
      {"deposit up to 2 billion", 5000, 1999999000, "D1000\r ",
       "\r\n\r\n1000 gold deposited.   2000000000 gold currently in bank.\r\n", 4000, 2000000000},
      {"deposit one past 2 billion", 5000, 1999999000, "D1001\r ",
       "\r\n\r\n\"I'm sorry, but no account here may hold more than 2 billion gold.\"\r\n", 5000, 1999999000},
      {"withdraw past the largest purse", 2147483000, 5000, "W648\r ",
       "\r\n\r\nYou can't carry that much gold!\r\n", 2147483000, 5000},
      {"withdraw 0", 1000, 300, "W0\r ", "\r\n0 gold withdrawn.   300 gold remains in the bank.\r\n", 1000, 300},
      {"withdraw up to the largest purse", 2147483000, 5000, "W647\r ",
       "\r\n\r\n647 gold withdrawn.   4353 gold remains in the bank.\r\n", 2147483647, 4353},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HouseStart start;
    start.gold = c.gold;
    start.bank_gold = c.bank_gold;
    MoveIn(start);
    MemEnv env(std::string(c.keys) + "R ");
    auto game = LoadedGame(env);
    FirstBank(*game);
    const std::string typed = std::string(c.keys).substr(1, std::string(c.keys).size() - 3);
    const std::string plain = env.PlainOutput();
    // Starting at the prompt's "): " ties the match to the typed amount, not to the same digits
    // elsewhere on the screen.
    EXPECT_NE(plain.find("): " + typed + "\r\n" + c.after + std::string(kPause)), std::string::npos) << plain;
    EXPECT_EQ(Host(1).gold, c.gold_after);
    EXPECT_EQ(Resident(1).bank_gold, c.bank_after);
  }
}

// The house is sold first in the same game, so the bank must go by the state after the sale and
// not by the one at loading.
TEST_F(FirstBankTest, AfterASaleOnThisVisitTheBankTurnsTheCallerAway) {
  MoveIn();
  MemEnv env("s\r " " D1\r R ");  // sell at the office, then try the bank
  auto game = LoadedGame(env);
  RealEstateOffice(*game);
  // Taken after the sale, so that the office's payment is not mistaken for a move at the bank.
  const int32_t gold = Host(1).gold;
  const size_t before_bank = env.PlainOutput().size();
  FirstBank(*game);
  EXPECT_EQ(env.PlainOutput().substr(before_bank),
            "You no longer own a house in Welkmore.\r\n" + std::string(kPause));
  // Only the pause key was read. The deposit keys are still waiting, which proves that the teller
  // never asked for anything.
  EXPECT_EQ(env.keys, "D1\r R ");
  EXPECT_EQ(Host(1).gold, gold);
  EXPECT_EQ(Resident(1).bank_gold, 0);
  EXPECT_EQ(Resident(1).owns_house, 0);
}

}  // namespace
}  // namespace welk
