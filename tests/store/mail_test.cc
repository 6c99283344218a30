// Mail files, the message catalogue and the daily news.
#include "store/mail.h"

#include <gtest/gtest.h>

#include "store/errors.h"
#include "helpers/memenv/memenv.h"
#include "tests/store/support.h"

namespace welk {
namespace {

using testing::ChangeDir;
using testing::FileBytes;
using testing::Present;
using testing::PutFile;
using testing::TempDir;

// The expected rule is spelled out here instead of taken from the library, so a changed kMailRule
// fails in RuleLines, and the layout and text tables below compare with a fixed text.
constexpr const char* kRule =
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
// Adjacent literals join into one string at compile time, so there is no line break inside this
// rule. It starts and ends with the dash piece, which is why the last literal closes on "`2-" and
// not on an equals sign.
constexpr const char* kLawRule =
    "`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0="
    "`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0=`2-`0="
    "`2-`0=`2-`0=`2-";

// The line end goes behind every line, the last one included, so results can be added one after
// another without a separator. An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// The number is written without padding or a fixed width, so names grow from one digit to three: 0
// gives MAIL0.DAT and 149 gives MAIL149.DAT.
TEST(MailFileName, DecimalPlayerNumber) {
  EXPECT_EQ(MailFileName(0), "MAIL0.DAT");
  EXPECT_EQ(MailFileName(12), "MAIL12.DAT");
  EXPECT_EQ(MailFileName(149), "MAIL149.DAT");
}

TEST(SendMail, CreatesThenAppendsUnderTheLock) {
  TempDir tmp;
  // SendMail is given a player number and no directory, so its files land in the current
  // directory. The change into the temporary one must come before the first send. Being declared
  // after tmp, this object is also destroyed before it.
  ChangeDir in(tmp.dir());
  MemEnv env;
  SendMail(env, 0, {"first", "message"});
  EXPECT_EQ(FileBytes("MAIL0.DAT"), "first\r\nmessage\r\n");
  SendMail(env, 0, {"second"});
  EXPECT_EQ(FileBytes("MAIL0.DAT"), "first\r\nmessage\r\nsecond\r\n");
  // The lock is a file named like the data file with its last letter replaced by X, so MAIL0.DAT
  // is guarded by MAIL0.DAX. Its absence shows that both sends have released it.
  EXPECT_FALSE(Present("MAIL0.DAX"));

  SendMail(env, 149, {"x"});
  EXPECT_EQ(FileBytes("MAIL149.DAT"), "x\r\n");
  // Nobody else holds these locks, so three sends must go through without a single wait. A lock
  // left behind by the first send would get in the way of the second, which goes to the same file.
  EXPECT_EQ(env.sleeps, 0);
}

TEST(SendMail, AppendsAfterWhatTheFileHoldsInAnyCase) {
  TempDir tmp;
  ChangeDir in(tmp.dir());
  // The text deliberately stops without a line end. The "\r\n" expected after "no end" is the
  // empty first line of kGoldStolen, not something the append adds: a message without that empty
  // line would continue on the same line as the old text.
  PutFile("mail7.dat", "LORD's own mail\r\nno end");
  MemEnv env;
  // The player's name carries colour codes of its own. They are stored as given, right behind the
  // message's own code, which gives "`0`4Red`2Knight`2" in the file.
  SendMessage(env, 7, Message::kGoldStolen, "`4Red`2Knight");
  EXPECT_FALSE(Present("MAIL7.DAT")) << "the existing file is used";
  EXPECT_EQ(FileBytes("mail7.dat"),
            "LORD's own mail\r\nno end"
            "\r\n"
            "`0  A theif!  A theif!\r\n" +
                std::string(kRule) +
                "\r\n"
                "`0`4Red`2Knight`2 stole half of your stored gold in Welkmore!\r\n"
                "`2Justice is not entirely bad, however, as the little puke that\r\n"
                "`2stole it for them took 50%!\r\n");
}

TEST(SendMail, FailuresAreInternalErrorsAndReleaseTheLock) {
  TempDir tmp;
  ChangeDir in(tmp.dir());
  // A directory under the mail file's name makes the append fail whatever rights the test runs
  // with, which removing write permission would not do for a privileged user.
  std::filesystem::create_directory("MAIL5.DAT");
  MemEnv env;
  try {
    SendMail(env, 5, {"x"});
    // FAIL returns from the test at once, so the lock checks below run just when the expected
    // error was raised and caught.
    FAIL() << "no error";
  } catch (const InternalError& e) {
    EXPECT_EQ(e.error_number, kErrDiskWrite);
  }
  EXPECT_FALSE(Present("MAIL5.DAX"));
  // The number is refused instead of being turned into a name. Plain decimal formatting would have
  // given MAIL-1.DAT, so the next check looks for exactly that file.
  EXPECT_THROW(SendMail(env, -1, {"x"}), InternalError) << "no player -1";
  EXPECT_FALSE(Present("MAIL-1.DAT"));
}

TEST(Messages, RuleLines) {
  EXPECT_EQ(kMailRule, kRule);
  EXPECT_EQ(LawRule(), kLawRule);
}

// Where each message has its rule line and empty lines, and how long it is.
TEST(Messages, LayoutOfEveryMessage) {
  // The line count includes the empty lines. A message is an optional empty line, a title, a rule
  // line, the body and an optional empty line, and the flags tell which of the optional ones are
  // there and which rule is used.
  struct Layout {
    Message message;
    size_t lines;
    bool empty_first;
    bool empty_last;
    bool law_rule;
  };
  using M = Message;
  const std::vector<Layout> layouts = {
      {M::kThugs, 6, false, true, false},
      {M::kThugsScaredAway, 6, false, true, false},
      {M::kHouseBought, 4, false, false, false},
      {M::kHouseRemodelled, 3, false, false, false},
      {M::kDivorce, 4, false, false, false},
      {M::kKidTaken, 4, false, false, false},
      {M::kGoldStolen, 6, true, false, false},
      {M::kSnubbed, 5, true, false, false},
      {M::kTrialGold, 4, false, false, true},
      {M::kTrialChild, 3, false, false, true},
      {M::kTrialBoth, 4, false, false, true},
      {M::kHouseRenamed, 4, false, true, false},
      {M::kGemsWithdrawn, 4, false, true, false},
      {M::kGemsDeposited, 4, false, true, false},
      {M::kGoldTaken, 4, false, true, false},
      {M::kGoldDeposited, 4, false, true, false},
      {M::kAsleepAtHome, 4, false, true, false},
      {M::kAddedGarage, 3, false, false, false},
      {M::kAddedSurveillance, 4, false, false, false},
      {M::kAddedKidsRooms, 3, false, false, false},
      {M::kAddedPool, 3, false, false, false},
      {M::kAddedGameRoom, 3, false, false, false},
      {M::kAddedTrainingRoom, 4, false, false, false},
      {M::kAddedGarden, 3, false, false, false},
      {M::kAddedSecurity, 4, false, false, false},
  };
  // A row dropped from the table would otherwise go unnoticed, as the loop tests just what is
  // listed. A new message needs a row here and a new count.
  ASSERT_EQ(layouts.size(), 25u);
  for (const Layout& l : layouts) {
    int number = static_cast<int>(l.message);
    // Both inserted texts are non-empty, so an empty line found below comes from the layout and
    // not from a missing name or amount.
    auto lines = MessageLines(l.message, "Name", "5");
    // This has to stop the test on a mismatch, because the checks below index into the lines by
    // position.
    ASSERT_EQ(lines.size(), l.lines) << "message " << number;
    size_t title = l.empty_first ? 1 : 0;
    EXPECT_EQ(lines[0].empty(), l.empty_first) << "message " << number;
    EXPECT_FALSE(lines[title].empty()) << "message " << number;
    EXPECT_EQ(lines[title + 1], l.law_rule ? kLawRule : kRule) << "message " << number;
    EXPECT_EQ(lines.back().empty(), l.empty_last) << "message " << number;
    for (size_t i = title + 2; i + (l.empty_last ? 1 : 0) < lines.size(); ++i) {
      EXPECT_FALSE(lines[i].empty()) << "message " << number << " line " << i;
    }
  }
}

TEST(Messages, ExactTexts) {
  using M = Message;
  struct Case {
    Message message;
    const char* name;
    // The second inserted text is a house name or an amount already turned into text. It goes in
    // unchanged, so "12" becomes "`$12 `2gems", and a name that starts with its own colour code
    // gives "`$`%Dream Home".
    const char* extra;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {M::kThugs, "", "",
       {"`0Welkmore Thugs", kRule,
        "`2A group of unhappy thugs came into your house and dragged you out into the",
        "fields so other warriors could happily trounce upon your very soul for the",
        "evils you have caused them.", ""}},
      {M::kHouseRemodelled, "Seth", "",
       {"`0New House!", kRule, "`0Seth `2has upgraded your house!  It's being built in `0Welkmore!"}},
      {M::kDivorce, "Violet", "",
       {"`0Evil Event from Welkmore!", kRule, "`%Violet`2 divorced you!  You are seriously snubbed!",
        "Your charm goes down to 1!"}},
      {M::kKidTaken, "Bob", "",
       {"`2The Tall Man Strikes Again!", kRule, "`%Bob `2hired the tall man to steal one of your kids!",
        " It appears there is no justice in this land anymore..."}},
      {M::kSnubbed, "Bob", "",
       {"", "`0  Royally Snubbed!", kRule, "`0 Bob`2 managed to get you kicked out of your house in",
        "`0 LORD `2Welkmore!  It didn't even cost them that much either."}},
      {M::kTrialGold, "`%Ann", "",
       {"`0Welkmore Justice!", kLawRule,
        "`2`%Ann `2has taken revenge on you for stealing some of his gold.",
        "You have lost all gold on hand!"}},
      {M::kTrialBoth, "Ann", "",
       {"`0Welkmore Justice!", kLawRule,
        "`2Ann `2has gotten revenge on you for stealing his child and gold!",
        "They have taken all of your gold on hand, PLUS their child back!"}},
      {M::kHouseRenamed, "Ann", "`%Dream Home",
       {"`0Change Name!", kRule, "`0Ann `2has changed your house name to `$`%Dream Home", ""}},
      {M::kGemsWithdrawn, "Ann", "12",
       {"`0Welkmore Transaction", kRule, "`0Ann `2has withdrawn `$12 `2gems from your house's bank.",
        ""}},
      {M::kGoldDeposited, "Ann", "5000",
       {"`0Welkmore Transaction", kRule, "`0Ann `2has deposited `$5000 `2gold in your house's safe.",
        ""}},
      {M::kAsleepAtHome, "Ann", "",
       {"`0Welkmore Spousal House Update", kRule, "Your spouse, `0Ann `2is asleep in your house.", ""}},
      {M::kAddedSurveillance, "Ann", "",
       {"`0Your Spouse adds to your House!", kRule,
        "`0Ann `2has added a `0Surveillance System `2to your house", "`2in `0Welkmore!"}},
      {M::kAddedKidsRooms, "Ann", "",
       {"`0Your Spouse adds to your House!", kRule,
        "`0Ann `2has added `0Kids Rooms `2to your house in `0Welkmore!"}},
      {M::kAddedSecurity, "Ann", "",
       {"`0Your Spouse adds to your House!", kRule,
        "`0Ann `2has added a `0Security System `2to your", "`2house in `0Welkmore!"}},
  };
  for (const Case& c : cases) {
    // Whole lists are compared, so a missing, added or swapped line fails as well as a changed
    // character. The misspellings and the leading spaces are part of the expected text.
    EXPECT_EQ(MessageLines(c.message, c.name, c.extra), c.lines)
        << "message " << static_cast<int>(c.message);
  }
}

TEST(AppendNews, AddsTheEntryAndTheClosingLine) {
  TempDir tmp;
  PutFile(tmp / "LOGNOW.TXT", "yesterday\r\n");
  AppendNews(tmp.dir(), kNewsInstalled1, kNewsInstalled2);
  std::string dir = tmp.dir();
  dir.pop_back();  // a directory without its separator works the same
  AppendNews(dir, kNewsUninstalled1, kNewsUninstalled2);
  // This line is not among the arguments: AppendNews adds it after each pair of lines, so two
  // calls must leave it twice.
  const std::string closing = "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";
  EXPECT_EQ(FileBytes(tmp / "LOGNOW.TXT"),
            "yesterday\r\n" +
                Joined({"`.   `2The fabled new development of `0LORD Welkmore `2has officially opened on",
                        "`.   `2the far end of the forest.  It is rumored that there are cottages left!"}) +
                closing +
                Joined({"`.   `2The fabled new development of `0LORD Welkmore `2has DISAPPEARED!",
                        "`.   `2Apparently they've gone belly up and have taken everything elsewhere"}) +
                closing);
  // The entries must go into the file that exists in capitals. A second file under the lower-case
  // name would split the news between the two.
  EXPECT_FALSE(Present(tmp / "lognow.txt"));
}

TEST(AppendNews, AMissingNewsFileIsAnError) {
  TempDir tmp;
  try {
    // News differs from mail here: SendMail creates a file that is missing, while AppendNews needs
    // one to add to and reports kErrFileNotFound.
    AppendNews(tmp.dir(), "a", "b");
    FAIL() << "no error";
  } catch (const InternalError& e) {
    EXPECT_EQ(e.error_number, kErrFileNotFound);
  }
  EXPECT_FALSE(Present(tmp / "lognow.txt")) << "never created";
}

}  // namespace
}  // namespace welk
