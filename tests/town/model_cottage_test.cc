// The Model cottage: its answers, refusals and the purchase, which pays on
// the disk's gold and writes the house (and a shared house's second copy)
// at once, with mail only for a spouse who shares it.
#include "town/model_cottage.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "store/files.h"
#include "store/mail.h"
#include "store/record_io.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/place_visit.h"
#include "tests/fixtures/screen_text.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

// The Model's screen up to its prompt. The tests join it with the text before and after it, so a
// match also proves that nothing was printed in between.
const std::string kMenu = std::string("\r\n\r\n  In the Model\r\n") + PlainRule() +
    "  Upon entering the model you are hailed by a person who introduces\r\n"
    "  himself as a sales associate.  \"Hello!  Are you here to peruse or to\r\n"
    "  perchase?  We have many a fine home to sell!  What do you want my friend?\r\n"
    "\r\n"
    "  (P)eruse the selection\r\n"
    "  (B)uy a new home\r\n"
    "  (R)eturn to LORD's town\r\n"
    "\r\n"
    "  Your selection, Bob? [R]: ";

// Begins with the echoed R, so that kMenu + kLeave reads as one unbroken piece of the transcript.
const std::string kLeave = std::string("R\r\n\r\n") +
    "Finding the man's attitude a little approaching, you decide to leave this\r\n"
    "vista and seek out the normal and less pushy natives of your town...\r\n" + std::string(kPause);

// This and the two refusals below are char arrays, so one side of each + has to be a std::string;
// hence the std::string(kPause) in the expected texts.
constexpr char kCancelled[] = "You can't remember why you said buy, because now you really do not wish\r\n"
                              "to.  You tell him that you were mistaken...\r\n";
constexpr char kNoGold[] = "\"You haven't got that much gold, stupid!  Quit wasting my time...\"\r\n";
constexpr char kSpouseOwns[] = "\r\n\"Hey!  Your spouse already owns a house!  You'll have to ask him/her to\r\n"
                               "sell the house before you can buy a house together, sorry!\r\n";

// Adds to the shared deal fixture what a purchase could wrongly touch: a spouse's record with a
// recognisable balance, and a look for mail to anyone.
class ModelCottageTest : public HouseDealTest {
 protected:
  // Carol's record holds a little gold so a wrong write of it shows.
  void MarryBobToCarol() {
    ResidentRecord carols = FreshResident();
    carols.safe_gold = 77;
    // The qualified name is needed because this method hides the base's method of the same name,
    // and the call with an argument would not compile without it.
    HouseDealTest::MarryBobToCarol(carols);
  }

  // Looks for a file name beginning with MAIL instead of one known file, so mail to the wrong
  // player is noticed too. rfind with position 0 can match only at the start of the name.
  bool MailSent() const {
    for (const auto& entry : std::filesystem::directory_iterator(lord_dir)) {
      if (entry.path().filename().string().rfind("MAIL", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(ModelCottageTest, EveryAnswerCancelsOrNamesATypeOnSale) {
  struct Case {
    std::string answer;
    int type;  // -1: cancelled
  };
  // Enter takes the offered N. 256 would become type 0 if it were cut to eight bits, and the
  // twenty nines do not fit in 64 bits. Text that is not wholly a number counts as 0, so "5x" is
  // type 0 and not 5. The leading space of " 7" does not make it text, or the answer would be type
  // 0 and not a cancel.
  const Case cases[] = {
      {"", -1},   {"N", -1},  {"n", -1},   {"26", -1}, {"256", -1}, {"-1", -1},
      {"99999999999999999999", -1},        {"abc", 0}, {"5x", 0},   {"0", 0},
      // Types 7 (a free one) and 8 are not on sale: refused like 26.
      {" 7", -1}, {"8", -1}, {"9", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer \"" + c.answer + "\"");
    // After a cancel: the pause, r, and the farewell's pause. After a type on sale: the pause
    // before the price, n to decline it, another pause, then r and the farewell's pause. A wrong
    // branch leaves keys over or runs short.
    MemEnv env("b " + c.answer + "\r" + (c.type < 0 ? " r " : " n r "));
    auto game = DealingGame(env);
    // Type 7 costs nothing and type 8 keeps its price, so the refusal has to come from `available`
    // and not from the cost.
    game->house_table[7].available = 0;
    game->house_table[7].cost = 0;
    game->house_table[8].available = 0;
    EXPECT_TRUE(EndsProgram([&] { ModelCottage(*game); }));
    EXPECT_EQ(env.keys, "");
    const std::string plain = env.PlainOutput();
    EXPECT_EQ(plain.find("(7) House 7"), std::string::npos);
    EXPECT_EQ(plain.find("(8) House 8"), std::string::npos);
    if (c.type < 0) {
      EXPECT_NE(plain.find(kCancelled + std::string(kPause) + kMenu), std::string::npos) << plain;
      EXPECT_EQ(plain.find("It will cost"), std::string::npos);
    } else {
      // In the fixture type n costs 1000 * (n + 1): 1000 for type 0, 10000 for type 9.
      EXPECT_NE(plain.find("It will cost " + std::to_string(1000 * (c.type + 1)) + " gold to buy this house."),
                std::string::npos)
          << plain;
    }
    EXPECT_EQ(Host(1).gold, 1000);
    EXPECT_EQ(Resident(1).owns_house, 0);
  }
}

TEST_F(ModelCottageTest, TheBuyDialogueListsTheTypesOnSaleAndNamesThePrice) {
  // b, the pause inside the list, 11 and Enter, the pause before the price, n, a pause, then r and
  // its pause.
  MemEnv env("b 11\r n r ");
  auto game = DealingGame(env);
  // Three types straddle the list's page break. It falls between 10 and 11 after only two rows, so
  // it goes by type number and not by the rows printed.
  for (auto& house : game->house_table) house.available = 0;
  for (int n : {3, 10, 11}) game->house_table[n].available = 1;
  EXPECT_TRUE(EndsProgram([&] { ModelCottage(*game); }));
  // Kept apart because the screen appears twice: first answered with B, and again after the
  // refusal, answered with R.
  const std::vector<std::string> menu = {
      std::string(kClearScreen), "", "", "  `$In the Model", Repeated("`2-`0=", 15) + "`2-",
      "  Upon entering the model you are hailed by a person who introduces",
      "  himself as a sales associate.  `%\"`0Hello!  Are you here to peruse or to",
      "  perchase?  We have many a fine home to sell!  What do you want my friend?", "",
      "  `0(`2P`0)`2eruse the selection", "  `0(`2B`0)`2uy a new home", "  `0(`2R`0)`2eturn to LORD's town", ""};
  std::vector<std::string> lines = menu;
  lines.push_back("  `2Your selection, `0Bob`2? [`5R`2]:`% B");
  // A backquote and the character after it are a colour code, so "`011" is colour `0 and the
  // number 11, and "`$12000" is the price 12000 of type 11.
  for (const std::string& line : std::vector<std::string>{
           "", "`%\"`0So!  You've made your selection, eh?  Which of our beautiful houses", "would you like?`%\"", "",
           "  `2(`03`2) House 3", "  `2(`010`2) House 10", std::string(kPauseLine), "  `2(`011`2) House 11", "",
           "`2Which Cottage do you wish? or [`5N`2]evermind:`% 11", "",
           "`%\"`0Excellent choice!  Due to the wonderful new building techniques it will only",
           "take one day to create your house!  Unfortunately, it does take one day.",
           "When you come back tomorrow your cottage will be completed.`%\"", std::string(kPauseLine),
           "`%\"`0OH!  I almost forgot!  It will cost `$12000 `2gold to buy this house.",
           "Do you wish to pay it?`%\" `2Well?:`% N", "`%\"`0I understand, perhaps some other day.`%\"",
           std::string(kPauseLine)}) {
    lines.push_back(line);
  }
  lines.insert(lines.end(), menu.begin(), menu.end());
  for (const std::string& line : std::vector<std::string>{
           "  `2Your selection, `0Bob`2? [`5R`2]:`% R", "",
           "`2Finding the man's attitude a little approaching, you decide to leave this",
           "vista and seek out the normal and less pushy natives of your town...", std::string(kPauseLine)}) {
    lines.push_back(line);
  }
  EXPECT_EQ(env.output, Rendered(lines));
}

TEST_F(ModelCottageTest, RefusalsChangeNothingAndReturnToTheModel) {
  struct Case {
    const char* name;
    bool married;
    bool spouse_owns;    // in the table of the start of the visit
    uint8_t for_unmarried;
    int32_t cost;
    std::string keys;    // after the type's number
    std::string shown;
  };
  // The first two refusals come before the price is asked, so they need no keys beyond the type's
  // number. The last two pass the pause and answer the question; 1001 against Bob's 1000 is the
  // smallest shortfall.
  const Case cases[] = {
      {"unmarried, a house for couples", false, false, 0, 1000, "",
       "\r\n\"Hey!  You're not married!  This house is only available to married couples.\r\n"
       "Try to cheat the system some other day!\"  The salesman kindly escorts you\r\n"
       "back to the lobby of the shop\r\n"},
      {"the spouse owns a house", true, true, 0, 1000, "", kSpouseOwns},
      {"one gold short", false, false, 1, 1001, " y", std::string("Y\r\n") + kNoGold},
      {"no", false, false, 1, 1000, " N", "N\r\n\"I understand, perhaps some other day.\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.married) MarryBobToCarol();
    MemEnv env("b 4\r" + c.keys + " r ");
    auto game = DealingGame(env);
    game->house_table[4].for_unmarried = c.for_unmarried;
    game->house_table[4].cost = c.cost;
    // Changes only the table in memory, not Carol's record on disk, so this refusal rests on the
    // state at the start of the visit. The check against the disk is tested with the other node's
    // changes further down.
    game->resident_table[2].owns_house = c.spouse_owns ? 1 : 0;
    // Taken after the marriage is written and before the dialogue, so that the encoded comparison
    // below covers the whole record.
    const ResidentRecord before = Resident(1);
    EXPECT_TRUE(EndsProgram([&] { ModelCottage(*game); }));
    EXPECT_EQ(env.keys, "");
    // One joined string: the refusal, its pause, the menu again, and then the exit.
    EXPECT_NE(env.PlainOutput().find(c.shown + std::string(kPause) + kMenu + kLeave), std::string::npos)
        << env.PlainOutput();
    EXPECT_EQ(Host(1).gold, 1000);
    EXPECT_EQ(Encode(Resident(1)), Encode(before));
    EXPECT_FALSE(MailSent());
  }
}

TEST_F(ModelCottageTest, APurchasePaysAndWritesTheHouseAtOnce) {
  // The first 30 characters end exactly after "Long", so the stored name is "The Thirty-Five
  // Character Long".
  const std::string long_name = "The Thirty-Five Character Long Name";  // 35 characters
  struct Case {
    const char* name;
    bool married;
    uint8_t for_unmarried;
    std::string typed;
    std::string stored;
    bool shared;
  };
  // A house is shared only when the buyer is married and the type is not open to the unmarried;
  // the last two cases differ in that flag alone. The colour code in the first name is stored and
  // echoed as typed.
  const Case cases[] = {
      {"unmarried, the price is all the gold on hand", false, 1, "`0Cosy Corner", "`0Cosy Corner", false},
      {"a 35-character name: the editor takes 30", false, 1, long_name, long_name.substr(0, 30), false},
      {"an empty name", false, 1, "", "", false},
      {"married, a house for couples", true, 0, "Our Nest", "Our Nest", true},
      {"married, a house for the unmarried", true, 1, "My Den", "My Den", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A purchase empties Bob's purse, writes his house and may marry him and send mail, so each
    // round first restores the players, both residents and Carol's mail file.
    WritePlayers({TestPlayer("Alice"), TestPlayer("Bob"), TestPlayer("Carol")});
    ResidentRecord former = FreshResident();
    former.married_to = 0;  // recorded with a house Bob has since sold
    WriteResident(1, former);
    WriteResident(2, FreshResident());
    std::filesystem::remove(Lord("MAIL2.DAT"));
    if (c.married) MarryBobToCarol();
    // Read after the possible marriage, because that writes Carol's record too.
    const ResidentRecord carol_before = Resident(2);
    // The script has no r: after the name and the last pause a purchase ends the program and does
    // not return to the menu.
    MemEnv env("b 4\r y " + c.typed + "\r ");
    auto game = DealingGame(env);
    game->house_table[4].for_unmarried = c.for_unmarried;
    game->house_table[4].cost = 1000;  // all Bob has
    EXPECT_TRUE(EndsProgram([&] { ModelCottage(*game); }));
    EXPECT_EQ(env.keys, "");
    const std::string tail = std::string("Y\r\n") +
        "\"Very good!  We'll start work on your house immediately then.  Been nice\r\n"
        "talking to you.  Good day!\r\n" + std::string(kPause) +
        "\"Oh Yes.  Just one more thing, you need to choose a name for your new abode.\r\n"
        "What will that be?\"(30 chars max): " + c.stored + "\r\n"
        "\r\n"
        "\"Very good then.  You can change it later should you decide to.\"\r\n"
        "Thanking him greatly you head back to town to continue daily operations.\r\n" + std::string(kPause);
    const std::string plain = env.PlainOutput();
    ASSERT_GE(plain.size(), tail.size());
    // Compares the end of the transcript, so nothing may be printed after the farewell's pause.
    EXPECT_EQ(plain.substr(plain.size() - tail.size()), tail);

    // On disk already: the exit write-back has not run.
    EXPECT_EQ(Host(1).gold, 0);
    EXPECT_EQ(game->host.gold, 0);
    const ResidentRecord bob = Resident(1);
    EXPECT_EQ(bob.owns_house, 1);
    EXPECT_EQ(bob.building, 1);
    EXPECT_EQ(bob.house_type, 4);
    EXPECT_EQ(bob.house_name, c.stored);
    // The game's own copy must equal the record on disk, or a later write of it would undo part of
    // the purchase.
    EXPECT_EQ(Encode(game->resident), Encode(bob));
    const ResidentRecord carol = Resident(2);
    if (c.shared) {
      EXPECT_EQ(carol.owns_house, 1);
      EXPECT_EQ(carol.building, 1);
      EXPECT_EQ(carol.house_type, 4);
      EXPECT_EQ(carol.house_name, c.stored);
      EXPECT_EQ(carol.safe_gold, 77);
      // Each is recorded with the house as the other's spouse.
      EXPECT_EQ(bob.married_to, 2);
      EXPECT_EQ(carol.married_to, 1);
      std::string mail;
      // The expected mail is built from the same message table the program uses, so this checks
      // which message is sent and to whom, not its wording.
      for (const std::string& line : MessageLines(Message::kHouseBought)) mail += line + "\r\n";
      EXPECT_EQ(ReadText(Lord("MAIL2.DAT")), mail);
    } else {
      // The stale spouse number 0 is cleared even when Bob is married, because this house is his
      // alone.
      EXPECT_EQ(bob.married_to, -1);
      EXPECT_EQ(Encode(carol), Encode(carol_before));
      EXPECT_FALSE(MailSent());
    }
    // Carol's purse is untouched in the shared case as well: the buyer pays the whole price.
    EXPECT_EQ(Host(2).gold, 1000);
  }
}

TEST_F(ModelCottageTest, APurchaseRefusesWhatAnotherNodeChangedMeanwhile) {
  struct Case {
    const char* name;
    int at_key;         // keys read before the other node's change
    bool buys_shared;   // Carol's purchase for both of them, instead of a trial taking gold
    std::string shown;
    std::string typed = "Hut\r ";  // the name and a pause, when the dialogue comes that far
  };
  // Keys: b, pause, "0", Enter, pause, y, pause, the name ...
  const Case cases[] = {
      {"gold taken before the yes", 5, false, std::string("Y\r\n") + kNoGold, ""},
      {"gold taken while the name is typed", 7, false,
       std::string("\"Very good then.  You can change it later should you decide to.\"\r\n") + kNoGold},
      {"the spouse bought a house for both", 7, true,
       std::string("\"Very good then.  You can change it later should you decide to.\"\r\n") + kSpouseOwns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarryBobToCarol();
    WriteResident(1, FreshResident());
    // The first case is refused before a name is asked, so its `typed` is empty and the r follows
    // the pause directly.
    MemEnv env("b 0\r y " + c.typed + "r ");
    auto game = DealingGame(env);
    // Set after the game is loaded, so the change reaches the disk while the game still holds the
    // older state.
    env.before_key = [&](int read) {
      if (read != c.at_key) return;
      if (!c.buys_shared) {
        UpdateRecord<HostPlayer>(env, Lord("player.dat"), 1, true, [](HostPlayer& p) { p.gold = 500; });
        return;
      }
      // Both records change, as a shared purchase writes both. Type 5 differs from Bob's choice of
      // 0, so an overwrite would show.
      for (int n : {1, 2}) {
        UpdateRecord<ResidentRecord>(env, Module("wplayer.dat"), n, true, [](ResidentRecord& r) {
          r.owns_house = 1;
          r.building = 1;
          r.house_type = 5;
        });
      }
    };
    EXPECT_TRUE(EndsProgram([&] { ModelCottage(*game); }));
    EXPECT_EQ(env.keys, "");
    EXPECT_NE(env.PlainOutput().find(c.shown + std::string(kPause) + kMenu + kLeave), std::string::npos)
        << env.PlainOutput();
    // Type 0 costs 1000. With 500 left Bob cannot pay; when Carol has bought he keeps his full
    // 1000, as he must not pay for a second house.
    const int32_t gold = c.buys_shared ? 1000 : 500;
    EXPECT_EQ(Host(1).gold, gold);
    // The refusal also brings the gold in memory up to what the disk holds, so the lost 500 does
    // not come back later.
    EXPECT_EQ(game->host.gold, gold);
    EXPECT_EQ(Resident(1).owns_house, c.buys_shared ? 1 : 0);
    EXPECT_EQ(Resident(1).house_type, c.buys_shared ? 5 : kNoHouse);
    EXPECT_FALSE(MailSent());
  }
}

TEST_F(ModelCottageTest, ThePriceListAndTheWaysOut) {
  struct Case {
    const char* name;
    std::string keys;
    bool ends;
    std::string shown;  // found in the transcript
  };
  // In the third case the list is opened from the price question, and the r after it is answered
  // by the menu, so the pending purchase is dropped. The unlisted x makes ModelCottage return to
  // its caller, whereas R ends the program.
  const Case cases[] = {
      {"Enter leaves", "\r ", true, kMenu + kLeave},
      {"P at the menu shows the price list", "p n\r r ", true,
       "\"Ahh... you wish to see what we have to offer!  Very well, take a look.\"\r\n"},
      {"P at the price shows the price list", "b 0\r p n\r r ", true,
       "Well?: P\r\n\r\n\"Ahh... you wish to see what we have to offer!"},
      {"an unlisted key at the price leaves without buying", "b 0\r x", false, "Well?: X\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemEnv env(c.keys);
    auto game = DealingGame(env);
    EXPECT_EQ(EndsProgram([&] { ModelCottage(*game); }), c.ends);
    EXPECT_EQ(env.keys, "");
    EXPECT_NE(env.PlainOutput().find(c.shown), std::string::npos) << env.PlainOutput();
    EXPECT_EQ(Host(1).gold, 1000);
    EXPECT_EQ(Resident(1).owns_house, 0);
  }
}

TEST_F(ModelCottageTest, ACallerMarriedToLordsOwnCharacterBuysAHouseForCouplesAlone) {
  struct Case {
    const char* name;
    uint8_t sex;
    const char* file;
  };
  // The file goes with the caller's sex: MARRAGE.DAT for a man, MARBARD.DAT for a woman. Its line
  // holds Bob's player number, 1.
  const Case cases[] = {{"male, MARRAGE.DAT", 0, "MARRAGE.DAT"}, {"female, MARBARD.DAT", kHostYes, "MARBARD.DAT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostPlayer bob = TestPlayer("Bob");
    bob.sex = c.sex;
    WritePlayers({TestPlayer("Alice"), bob, TestPlayer("Carol")});
    // Clears the house bought in the previous round; without one the visit starts on the
    // first-visit street, where g leads to the Model.
    WriteResident(1, FreshResident());
    WriteTextLines(Lord(c.file), {"1"});
    // The raw bytes of record 0, Alice's. A spouse number wrongly taken as 0 would put the second
    // copy of the house there.
    const std::string others = ReadText(Module("wplayer.dat")).substr(0, ResidentRecord::kSize);
    // Version screen, the street, the Model, the list, type 0, yes, the name.
    MemEnv env(" g b 0\r y Hut\r ");
    // Runs the whole program instead of calling ModelCottage, so the marriage has to be found from
    // the file and not from a flag set by the test.
    EXPECT_EQ(Run(env), 0);
    // Removed so that the next round finds only its own marriage file.
    std::filesystem::remove(Lord(c.file));
    EXPECT_EQ(env.keys, "");
    EXPECT_NE(env.PlainOutput().find("Thanking him greatly"), std::string::npos) << env.PlainOutput();
    EXPECT_EQ(Host(1).gold, 0);
    const ResidentRecord home = Resident(1);
    EXPECT_EQ(home.owns_house, 1);
    EXPECT_EQ(home.house_type, 0);
    EXPECT_EQ(home.house_name, "Hut");
    EXPECT_EQ(ReadText(Module("wplayer.dat")).substr(0, ResidentRecord::kSize), others);
    EXPECT_EQ(Encode(Resident(2)), Encode(FreshResident()));
    // Alice and Carol still have 1000 each, so the price came out of Bob's purse alone.
    EXPECT_EQ(Host(0).gold + Host(2).gold, 2000);
    EXPECT_FALSE(MailSent());
  }
}

}  // namespace
}  // namespace welk
