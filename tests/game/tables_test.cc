// The three tables and the name lookup.
#include "game/tables.h"

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/errors.h"
#include "store/files.h"
#include "store/record_io.h"
#include "helpers/memenv/memenv.h"
#include "tests/fixtures/town_fixture.h"

namespace welk {
namespace {

// Checks how LoadTables copies the player, resident and house files into fixed-size tables, and
// how PickPlayer finds a player by part of a name. The loading tests change the files first and
// then look at rows on both sides of each file's end. The lookup tests fill in names directly in
// memory and replay typed keys, comparing who was offered, in which order, and the number
// returned, or -1 for nobody.
class TablesTest : public TownTest {};

TEST_F(TablesTest, LoadsUpToTheEndOfEachFileOrTheTableSize) {
  MemEnv env;
  auto game = LoadedGame(env);
  game->host = game->host_base = HostPlayer{};
  game->resident = game->resident_base = ResidentRecord{};
  game->host_loaded = game->resident_loaded = false;
  ResidentRecord bob = Resident(1);
  bob.house_type = 4;
  WriteResident(1, bob);
  LoadTables(*game);
  EXPECT_EQ(game->host_count, 2);
  EXPECT_EQ(game->host_table[2].name, "Carol");
  EXPECT_EQ(game->host_table[3].raw, HostPlayer{}.raw);
  EXPECT_EQ(game->resident_table[149].name, "`7Unknown");
  EXPECT_EQ(game->house_table[25].cost, 26000);
  EXPECT_EQ(env.PlainOutput(),
            "Building Player Index...\r\nBuilding WPlayer Index...\r\nBuilding Houses Index...\r\n"
            "Throwing you into Welkmore...\r\n");
  // The caller's records, and their bases, from the same reading.
  EXPECT_TRUE(game->host_loaded && game->resident_loaded);
  EXPECT_EQ(Encode(game->host), Encode(Host(1)));
  EXPECT_EQ(Encode(game->host_base), Encode(Host(1)));
  EXPECT_EQ(Encode(game->resident), Encode(bob));
  EXPECT_EQ(Encode(game->resident_base), Encode(bob));
  EXPECT_EQ(game->house.cost, 5000);

  std::vector<HostPlayer> many;
  for (int n = 0; n < 160; ++n) many.push_back(TestPlayer("P" + std::to_string(n)));
  WritePlayers(many);
  auto residents = ReadRecords<ResidentRecord>(Module("wplayer.dat"), kMaxPlayers);
  residents.resize(40);
  CreateRecordFile(Module("wplayer.dat"), residents);
  auto full = LoadedGame(env);
  LoadTables(*full);
  EXPECT_EQ(full->host_count, 149);
  EXPECT_EQ(full->host_table[149].name, "P149");
  EXPECT_EQ(full->resident_table[39].name, "`7Unknown");
  EXPECT_EQ(full->resident_table[40].raw, ResidentRecord{}.raw);
}

// Each file is needed whole at the start: a missing one gets its notice, a
// caller's record beyond its end is a read past the end naming the file.
TEST_F(TablesTest, EachFileMustHoldTheCallersRecord) {
  {
    MemEnv env;
    auto game = LoadedGame(env);
    DeleteIfExists(Module("houses.dat"));
    EXPECT_THROW(LoadTables(*game), MissingDataFile);
    EXPECT_NE(env.local_output.find(Module("houses.dat") + " does not exist!"), std::string::npos);
    EXPECT_FALSE(FileExists(LockName(Module("houses.dat"))));
    EXPECT_EQ(env.PlainOutput(), "");
  }
  const auto short_file = [](const std::string& path, int size, int records) {
    std::vector<uint8_t> bytes = ReadRawFile(path);
    bytes.resize(static_cast<size_t>(size) * records);
    CreateRawFile(path, bytes);
  };
  ResidentRecord bob = Resident(1);
  bob.house_type = 3;
  WriteResident(1, bob);
  std::vector<HouseType> houses(3);
  CreateRecordFile(Module("houses.dat"), houses);  // types 0..2 only
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::string error;
  };
  const Case cases[] = {
      {"house type beyond houses.dat", [] {}, "read " + Module("houses.dat") + ": record 3"},
      {"caller beyond wplayer.dat", [&] { short_file(Module("wplayer.dat"), ResidentRecord::kSize, 1); },
       "read " + Module("wplayer.dat") + ": record 1"},
      {"caller beyond player.dat", [&] { short_file(Lord("player.dat"), HostPlayer::kSize, 1); },
       "read player.dat: record 1"},  // LORD's, in the current directory
  };
  // Each case's damage stays (player.dat is read first), so the games are
  // made while the files are whole.
  MemEnv envs[std::size(cases)];
  std::vector<std::unique_ptr<Game>> games;
  for (MemEnv& env : envs) games.push_back(LoadedGame(env));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    c.damage();
    try {
      LoadTables(*games[i]);
      FAIL() << "no error";
    } catch (const InternalError& error) {
      EXPECT_EQ(error.error_number, kErrReadPastEof);
      EXPECT_NE(std::string(error.what()).find(c.error + " is beyond its end"), std::string::npos) << error.what();
    }
    EXPECT_EQ(envs[i].PlainOutput(), "");
  }
}

TEST_F(TablesTest, PickPlayerOffersMatchingNamesButTheCallersInNumberOrder) {
  // The index is the player number. Row 1 is the caller, Bob, and row 3 has no name; neither is
  // ever offered.
  const char* names[] = {"Alice", "Bob", "Carol", "", "alfred", "A", "`2Al Capone", "Bobby", "`0Demo Warrior"};
  struct Case {
    std::string keys;  // the typed line, then the answers
    int16_t picked;
    std::string offered;  // the names offered, each followed by its answer
  };
  // With "al", rows 0, 4 and 6 match in either case; n and then y passes Alice and returns 4. An
  // empty line matches every name, and Enter at an offer means no, so three of them after "al"
  // give -1.
  const Case cases[] = {
      {"\rnY", 2, "Alice N|Carol Y|"},
      {"al\rny", 4, "Alice N|alfred Y|"},
      {"AL\ry", 0, "Alice Y|"},
      {"bo\ry", 7, "Bobby Y|"},  // the caller, Bob, is never offered
      {"al\r\r\r\r", -1, "Alice N|alfred N|`2Al Capone N|"},
      // The letters on screen match a name stored with colour codes, and so
      // does the name as stored.
      {"demo\ry", 8, "`0Demo Warrior Y|"},
      {"al c\ry", 6, "`2Al Capone Y|"},
      {"`2al\ry", 6, "`2Al Capone Y|"},
      {"`0\ry", 8, "`0Demo Warrior Y|"},
      {"alfredo\r", -1, ""},     // longer than every name
      {"zz\r", -1, ""},
      {"\r\rnnnnY", 7, "Alice N|Carol N|alfred N|A N|`2Al Capone N|Bobby Y|"},
      {"d\rn", -1, "`0Demo Warrior N|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    MemEnv env(c.keys);
    auto game = LoadedGame(env);
    for (size_t n = 0; n < std::size(names); ++n) game->host_table[n].name = names[n];
    const size_t prompt_end = env.output.size();
    EXPECT_EQ(PickPlayer(*game), c.picked);
    EXPECT_EQ(env.keys, "");
    std::string offered;
    const std::string plain = env.PlainOutput().substr(prompt_end);
    // Starts after the echoed search line. "? [N]: " is seven characters long, so the answer is
    // the character at ask + 7.
    for (size_t at = plain.find("\r\n") + 2; at < plain.size();) {
      const size_t ask = plain.find("? [N]: ", at);
      if (ask == std::string::npos) break;
      offered += plain.substr(at, ask - at) + " " + plain.substr(ask + 7, 1) + "|";
      at = plain.find("\r\n", ask) + 2;
    }
    // Colour codes in names are sent as colours, so compare plain names.
    std::string expected = c.offered;
    // Removes each backtick together with the character after it, so "`2Al Capone" becomes "Al
    // Capone".
    for (size_t p; (p = expected.find('`')) != std::string::npos;) expected.erase(p, 2);
    EXPECT_EQ(offered, expected);
  }
  MemEnv env("\r");
  auto alone = LoadedGame(env);
  // With the caller as the only name left, an empty search has nobody to offer and prints just the
  // line break.
  alone->host_table = {};
  alone->host_table[1].name = "Bob";
  EXPECT_EQ(PickPlayer(*alone), -1);
  EXPECT_EQ(env.PlainOutput(), "\r\n");
}

TEST_F(TablesTest, TheOfferIsColouredAsLordDoes) {
  MemEnv env("Ca\ry");
  auto game = LoadedGame(env);
  game->host_table[2].name = "Carol";
  EXPECT_EQ(PickPlayer(*game), 2);
  // The raw output is compared here to keep the colour changes, which the plain text drops. The
  // typed "y" is echoed as "Y".
  EXPECT_EQ(env.output, "Ca\r\n{10}Carol{2}? [{5}N{2}]:{15} Y\r\n");
}

}  // namespace
}  // namespace welk
