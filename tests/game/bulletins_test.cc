// The town's bulletins: what they list and rank, how each format carries a
// caller-typed name, the sysop's options, the writing (whole files, only
// when changed, never failing a visit) and the visits that write them.
#include "game/bulletins.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "store/errors.h"
#include "store/files.h"
#include "store/record_io.h"
#include "game/tables.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

struct Tables {
  HostTable hosts{};
  ResidentTable residents{};
  HouseTable houses{};
};

// Tables with houses type n costing 1000 x (n + 1) and players 0..9.
std::unique_ptr<Tables> SmallTown() {
  auto t = std::make_unique<Tables>();
  for (int n = 0; n < kMaxHouseTypes; ++n) {
    t->houses[n].name = "Type " + std::to_string(n);
    t->houses[n].cost = 1000 * (n + 1);
  }
  for (int n = 0; n < 10; ++n) {
    t->hosts[n].name = "Player " + std::to_string(n);
    t->residents[n] = FreshResident();
  }
  return t;
}

void GiveHouse(Tables& t, int n, int16_t type, const std::string& name, int16_t married_to = -1) {
  ResidentRecord& r = t.residents[n];
  r.owns_house = 1;
  r.house_type = type;
  r.house_name = name;
  r.married_to = married_to;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bytes of an ANSI file without its SGR sequences and the clear screen.
std::string WithoutAnsi(const std::string& ansi) {
  std::string text;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == '\x1b' && i + 1 < ansi.size() && ansi[i + 1] == '[') {
      size_t end = i + 2;
      while (end < ansi.size() && ((ansi[end] >= '0' && ansi[end] <= '9') || ansi[end] == ';')) ++end;
      if (end < ansi.size() && (ansi[end] == 'm' || ansi[end] == 'J' || ansi[end] == 'H')) {
        i = end;
        continue;
      }
    }
    text += ansi[i];
  }
  return text;
}

TEST(BulletinBuild, RanksByWorthListsACoupleOnceAndLeavesOutWhoHasNoHouse) {
  auto t = SmallTown();
  GiveHouse(*t, 0, 0, "Hut");                                 // 1000
  GiveHouse(*t, 1, 5, "Villa", 4);                            // 6000 + garage 10000, with 4
  t->residents[1].has_garage = 1;
  GiveHouse(*t, 4, 5, "Villa", 1);                            // the same house, the spouse's copy
  t->residents[4].has_garage = 1;
  GiveHouse(*t, 2, 2, "Ex", 3);                               // names 3, who names nobody: alone
  GiveHouse(*t, 3, 2, "Other");                               // 3000, equal to 2's: after 2
  GiveHouse(*t, 5, 25, "Deleted");                            // a deleted account's
  t->hosts[5].name = "Deleted Account";
  GiveHouse(*t, 6, 99, "Nowhere");                            // no such type
  GiveHouse(*t, 7, 0, "Orphan");                              // a resident without a LORD player
  t->hosts[7].name = "";
  GiveHouse(*t, 8, 1, "Being built");                         // 2000, bought today
  t->residents[8].building = 1;
  t->residents[9].crimes = 3;
  t->residents[2].crimes = 1;
  t->residents[7].crimes = 5;  // no name to post

  const Bulletin b = BuildBulletin(t->hosts, t->residents, t->houses, "2027-01-02");
  ASSERT_EQ(b.houses.size(), 5u);
  const std::vector<std::vector<std::string>> owners = {
      {"Player 1", "Player 4"}, {"Player 2"}, {"Player 3"}, {"Player 8"}, {"Player 0"}};
  for (size_t i = 0; i < owners.size(); ++i) {
    EXPECT_EQ(b.houses[i].owners, owners[i]) << i;
    EXPECT_EQ(b.houses[i].rank, static_cast<int>(i + 1));
  }
  EXPECT_EQ(b.houses[0].worth, 16000);
  EXPECT_EQ(b.houses[0].additions, std::vector<std::string_view>{"Garage"});
  EXPECT_EQ(b.houses[0].house_type, "Type 5");
  EXPECT_TRUE(b.houses[3].being_built);
  EXPECT_FALSE(b.houses[4].being_built);
  EXPECT_EQ(b.residents, 6);
  EXPECT_EQ(b.couples, 1);
  EXPECT_EQ(b.day, "2027-01-02");

  // The poster's own list, in its order.
  const std::vector<WantedEntry> poster = MostWanted(t->hosts, t->residents);
  ASSERT_EQ(poster.size(), 2u);
  ASSERT_EQ(b.wanted.size(), poster.size());
  for (size_t i = 0; i < poster.size(); ++i) {
    EXPECT_EQ(b.wanted[i].name, t->hosts[poster[i].player].name);
    EXPECT_EQ(b.wanted[i].crimes, poster[i].crimes);
  }
  EXPECT_EQ(b.wanted[0].name, "Player 2");
  EXPECT_EQ(b.wanted[1].name, "Player 9");

  const std::string text = BulletinAscii(b);
  EXPECT_EQ(text.find("Player 4 &"), std::string::npos);  // the couple once, in number order
  EXPECT_NE(text.find("Player 1 & Player 4"), std::string::npos);
  EXPECT_NE(text.find("6 residents, 5 houses, 1 couple; day 2027-01-02"), std::string::npos);
}

// A caller types a name; a hostile one goes out as text in every format.
TEST(BulletinFormats, ACallerTypedNameIsEscapedForEachFormat) {
  auto t = SmallTown();
  const std::string name = "`4<script>&\"'`%x\xFF\x1b\x01";
  t->hosts[0].name = name;
  GiveHouse(*t, 0, 0, "`!</td><b>\x8E");  // CP437 0x8E is Ä
  t->residents[0].crimes = 2;
  const Bulletin b = BuildBulletin(t->hosts, t->residents, t->houses, "");

  const std::string ansi = BulletinAnsi(b);
  const std::string ascii = BulletinAscii(b);
  // The ANSI file's only controls are its own colours, the clear screen and
  // the line ends; the name's ESC and ^A became "?", 0xFF a space.
  const std::string ansi_text = WithoutAnsi(ansi);
  for (char c : ansi_text) EXPECT_TRUE(static_cast<unsigned char>(c) >= 32 || c == '\r' || c == '\n') << int(c);
  EXPECT_NE(ansi.find("\x1b[0;31m<script>&\"'\x1b[0;1;37mx ??"), std::string::npos);
  EXPECT_EQ(ansi_text, ascii);
  EXPECT_NE(ascii.find("<script>&\"'x ??"), std::string::npos);
  EXPECT_EQ(ascii.find('`'), std::string::npos);
  EXPECT_NE(ascii.find("</td><b>\x8E"), std::string::npos);

  const std::string html = BulletinHtml(b);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"c4\">&lt;script&gt;&amp;&quot;&#39;</span><span class=\"c15\">x\u00a0?" "?</span>"),
            std::string::npos);
  EXPECT_NE(html.find("<span class=\"c11\">&lt;/td&gt;&lt;b&gt;\u00c4</span>"), std::string::npos);
  EXPECT_EQ(html.find('`'), std::string::npos);
  EXPECT_EQ(html.find('\x1b'), std::string::npos);

  const std::string json = BulletinJson(b);
  for (char c : json) EXPECT_TRUE(static_cast<unsigned char>(c) < 128) << int(static_cast<unsigned char>(c));
  EXPECT_NE(json.find("\"owners\": [\"\\u003cscript\\u003e\\u0026\\\"\\u0027x\\u00a0??\"]"), std::string::npos)
      << json;
  EXPECT_NE(json.find("\"house_name\": \"\\u003c/td\\u003e\\u003cb\\u003e\\u00c4\""), std::string::npos);
  EXPECT_NE(json.find("\"most_wanted\": [\n    {\"name\": \"\\u003cscript"), std::string::npos);
  EXPECT_NE(json.find("\"version\": 1"), std::string::npos);
  EXPECT_EQ(json.find('<'), std::string::npos);
}

TEST(BulletinFormats, LinesStayWithin79ColumnsForTheLongestNames) {
  auto t = SmallTown();
  t->hosts[0].name = std::string(20, 'W');
  t->hosts[1].name = std::string(20, 'M');
  t->houses[25].name = std::string(30, 'T');
  t->houses[25].cost = 2147483647;
  GiveHouse(*t, 0, 25, std::string(30, 'H'), 1);
  GiveHouse(*t, 1, 25, std::string(30, 'H'), 0);
  for (ResidentRecord* r : {&t->residents[0], &t->residents[1]}) {
    r->has_garage = r->has_surveillance = r->has_kids_rooms = r->has_pool = r->has_game_room = 1;
    r->has_training_room = r->has_garden = r->has_security = r->building = 1;
    r->crimes = 32767;
  }
  const std::string text = BulletinAscii(BuildBulletin(t->hosts, t->residents, t->houses, "2027-01-02"));
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    EXPECT_LE(line.size() - 1, 79u) << line;
    ++count;
  }
  EXPECT_GT(count, 15);
  // A worth past 32 bits: the dearest type and all eight additions.
  EXPECT_NE(text.find(" 2163538647 gold"), std::string::npos);
  EXPECT_NE(text.find("Security System."), std::string::npos);
}

class BulletinFilesTest : public TownTest {
 protected:
  BulletinFilesTest() {
    ResidentRecord home = FreshResident();
    home.owns_house = 1;
    home.house_type = 2;
    home.house_name = "`%Alice's Place";
    home.safe_gold = 123457;
    home.safe_gems = 77;
    home.bank_gold = 654321;
    WriteResident(0, home);
  }

  std::string File(const std::string& name) const { return Module(name); }
  void WriteOptions(const std::vector<std::string>& lines) const {
    WriteTextLines(Module(std::string(kBulletinOptionsFileName)), lines);
  }
  BulletinsWritten Write(bool only_when_changed) {
    return WriteBulletins(env, lord_dir, module_dir, only_when_changed);
  }

  MemEnv env;
};

TEST_F(BulletinFilesTest, OptionsFileLinesAreCheckedAndAMistakeWritesNothing) {
  const std::string outside = root + "/web";
  std::filesystem::create_directories(outside);
  testing::PutFile(root + "/plain", "x");
  struct Case {
    std::vector<std::string> lines;
    bool valid;
    bool enabled;
    std::string dir;
  };
  const std::vector<Case> cases = {
      {{"# comment", "", "bulletins = off"}, true, false, ""},
      {{"bulletins=on", "bulletin_dir=" + outside}, true, true, outside},
      {{"bulletin_dir="}, true, true, ""},
      {{"bulletins=maybe"}, false, true, ""},
      {{"colour=red"}, false, true, ""},
      {{"just words"}, false, true, ""},
      {{"bulletin_dir=relative/dir"}, false, true, ""},
      {{"bulletin_dir=" + root + "/missing"}, false, true, ""},
      {{"bulletin_dir=" + root + "/plain"}, false, true, ""},
      {{"bulletin_dir=" + outside + "\x01"}, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    WriteOptions(c.lines);
    std::string problem;
    const auto options = ReadBulletinOptions(module_dir, &problem);
    ASSERT_EQ(options.has_value(), c.valid) << problem;
    if (c.valid) {
      EXPECT_EQ(options->enabled, c.enabled);
      EXPECT_EQ(options->dir, c.dir);
    } else {
      EXPECT_NE(problem.find("wbulletn.cfg line "), std::string::npos) << problem;
      EXPECT_THROW(Write(false), InternalError);
      EXPECT_FALSE(FileExists(File("welkmore.htm")));
    }
  }
  DeleteIfExists(Module(std::string(kBulletinOptionsFileName)));
  std::string problem;
  const auto defaults = ReadBulletinOptions(module_dir, &problem);
  ASSERT_TRUE(defaults.has_value());
  EXPECT_TRUE(defaults->enabled);
  EXPECT_EQ(BulletinDirectory(module_dir, *defaults), module_dir);
}

TEST_F(BulletinFilesTest, WritesTheFourFilesOnlyWhenChangedAndNothingWhenSwitchedOff) {
  ASSERT_EQ(Write(true), BulletinsWritten::kWritten);
  for (std::string_view name : kBulletinFileNames) EXPECT_TRUE(FileExists(File(std::string(name)))) << name;
  // Nothing the statistics shop sells; the house's name as each format has it.
  const std::pair<std::string_view, std::string> formats[] = {{"welkmore.ans", "Alice's Place"},
                                                              {"welkmore.asc", "Alice's Place"},
                                                              {"welkmore.htm", "Alice&#39;s Place"},
                                                              {"welkmore.json", "Alice\\u0027s Place"}};
  for (const auto& [name, shown] : formats) {
    const std::string bytes = Slurp(File(std::string(name)));
    for (const char* secret : {"123457", "654321", " safe", "Safe", "bank", "Bank", "gems", "Gems"}) {
      EXPECT_EQ(bytes.find(secret), std::string::npos) << name << ": " << secret;
    }
    EXPECT_NE(bytes.find(shown), std::string::npos) << name;
  }
  const std::string html = Slurp(File("welkmore.htm"));
  testing::PutFile(File("welkmore.asc"), "edited");

  EXPECT_EQ(Write(true), BulletinsWritten::kWritten);  // a file differs: all four again
  EXPECT_NE(Slurp(File("welkmore.asc")), "edited");
  EXPECT_EQ(Write(true), BulletinsWritten::kUnchanged);
  EXPECT_EQ(Slurp(File("welkmore.htm")), html);

  ResidentRecord bob = FreshResident();
  bob.owns_house = 1;
  bob.house_type = 7;
  bob.house_name = "Bob's";
  WriteResident(1, bob);
  EXPECT_EQ(Write(true), BulletinsWritten::kWritten);
  EXPECT_NE(Slurp(File("welkmore.htm")).find("Bob&#39;s"), std::string::npos);

  WriteOptions({"bulletins=off"});
  for (std::string_view name : kBulletinFileNames) DeleteIfExists(File(std::string(name)));
  EXPECT_EQ(Write(false), BulletinsWritten::kSwitchedOff);
  EXPECT_FALSE(FileExists(File("welkmore.ans")));
}

TEST_F(BulletinFilesTest, GoesIntoTheNamedDirectoryAndReplacesALinkThereInsteadOfItsTarget) {
  const std::string web = root + "/web/";
  std::filesystem::create_directories(web);
  testing::PutFile(root + "/precious", "keep me");
#ifndef _WIN32
  // Windows makes links for administrators only.
  std::filesystem::create_symlink(root + "/precious", web + "welkmore.htm");
#endif
  WriteOptions({"bulletin_dir=" + web});
  std::string dir;
  ASSERT_EQ(WriteBulletins(env, lord_dir, module_dir, false, &dir), BulletinsWritten::kWritten);
  EXPECT_EQ(dir, web);
  EXPECT_EQ(Slurp(root + "/precious"), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(web + "welkmore.htm"));
  EXPECT_NE(Slurp(web + "welkmore.htm").find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_FALSE(FileExists(File("welkmore.htm")));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(web)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"welkmore.ans", "welkmore.asc", "welkmore.htm", "welkmore.json"}));
}

// Another node's reader (a BBS showing the bulletin, the web server) opens
// the files while they are written: it meets a whole old or a whole new one.
TEST_F(BulletinFilesTest, AReaderMeetsOnlyWholeFilesWhileTheyAreReplaced) {
  ASSERT_EQ(Write(false), BulletinsWritten::kWritten);
  const std::string first = Slurp(File("welkmore.htm"));
  ResidentRecord bob = FreshResident();
  bob.owns_house = 1;
  bob.house_type = 3;
  bob.house_name = std::string(30, 'B');
  WriteResident(1, bob);
  ASSERT_EQ(Write(false), BulletinsWritten::kWritten);
  const std::string second = Slurp(File("welkmore.htm"));
  ASSERT_NE(first, second);

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> unopened{0};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      std::ifstream in(File("welkmore.htm"), std::ios::binary);
      if (!in) {
        ++unopened;
        continue;
      }
      std::ostringstream bytes;
      bytes << in.rdbuf();
      if (bytes.str() != first && bytes.str() != second) ++torn;
      ++reads;
    }
  });
  for (int i = 0; i < 150; ++i) {
    WriteResident(1, i % 2 == 0 ? FreshResident() : bob);
    Write(false);
  }
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
#ifndef _WIN32
  // A rename never leaves the name without a file. (Windows may refuse an
  // open for the instant a file is renamed over; a reader tries again.)
  EXPECT_EQ(unopened.load(), 0);
#endif
}

// The game writes them: a purchase shows at the end of the visit; a visit
// that changed nothing they show leaves them alone; a broken option is
// logged and the visit ends as always.
TEST_F(BulletinFilesTest, AVisitThatBuysAHouseWritesThemAndAFailureNeverFailsTheVisit) {
  // A visit that changes nothing they show does not read the town to learn so.
  MemEnv idle(" ");
  ASSERT_EQ(Run(idle), 0);
  EXPECT_FALSE(FileExists(File("welkmore.json")));

  HouseType hut = ReadRecord<HouseType>(Module("houses.dat"), 0);
  hut.for_unmarried = 1;
  WriteRecord(Module("houses.dat"), 0, hut);
  // Version screen, the street, the Model, the list, type 0, yes, the name.
  MemEnv buyer(" g b 0\r y Hut\r ");
  ASSERT_EQ(Run(buyer), 0);
  ASSERT_EQ(Resident(1).owns_house, 1);
  const std::string after = Slurp(File("welkmore.json"));
  EXPECT_NE(after.find("\"Alice\\u0027s Place\""), std::string::npos) << after;
  EXPECT_NE(after.find("{\"rank\": 2, \"owners\": [\"Bob\"], \"house_name\": \"Hut\", \"house_type\": \"House 0\""),
            std::string::npos)
      << after;
  const auto written = std::filesystem::last_write_time(File("welkmore.json"));

  MemEnv idle_again(" ");
  ASSERT_EQ(Run(idle_again), 0);
  EXPECT_EQ(std::filesystem::last_write_time(File("welkmore.json")), written);

  // A new day changes the date they show; the options name a directory that
  // is gone: the day is given, the visit ends as usual, the old files stay.
  WriteOptions({"bulletin_dir=" + root + "/gone"});
  WriteTextLines(Module("wtime.dat"), {"1"});
  DeleteIfExists(Lord("ERROR.LOG"));
  MemEnv broken(" ");
  EXPECT_EQ(Run(broken), 0);
  EXPECT_NE(ReadText(Lord("ERROR.LOG")).find("Welkmore: the bulletins were not written"), std::string::npos);
  EXPECT_EQ(Slurp(File("welkmore.json")), after);
}

}  // namespace
}  // namespace welk
