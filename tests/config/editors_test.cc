// Keys 6 and 7: the player editor and the house editor.
#include <cstring>
#include <functional>

#include "config_test_support.h"

namespace welk::testing {
namespace {

class EditorTest : public ConfigToolTest {
 protected:
  void SetUp() override {
    ConfigToolTest::SetUp();
    MakeConfig(module_dir, 20);
    PutFile(module_dir + "wversion.dat", "20\r\n");
    std::vector<ResidentRecord> residents;
    for (int i = 0; i < 150; ++i) {
      ResidentRecord r;
      r.name = "Player" + std::to_string(i);
      r.owns_house = 1;
      r.house_type = 2;
      r.house_name = "Home" + std::to_string(i);
      r.married_to = -1;
      r.host_level = 4;
      residents.push_back(r);
    }
    CreateRecordFile(module_dir + "wplayer.dat", residents);
    std::vector<HouseType> houses;
    for (int i = 0; i < 26; ++i) {
      HouseType h;
      h.name = "Model" + std::to_string(i);
      h.cost = 1000 + i;
      h.available = 1;
      houses.push_back(h);
    }
    CreateRecordFile(module_dir + "houses.dat", houses);
    residents_before_ = FileBytes(module_dir + "wplayer.dat");
    houses_before_ = FileBytes(module_dir + "houses.dat");
  }

  ResidentRecord Resident(int n) { return ReadRecord<ResidentRecord>(module_dir + "wplayer.dat", n); }
  HouseType House(int n) { return ReadRecord<HouseType>(module_dir + "houses.dat", n); }

  std::string residents_before_;
  std::string houses_before_;
};

TEST_F(EditorTest, PlayerEditorWrapsFromTheFirstToTheLastRecord) {
  const std::string long_name(25, 'N');
  EXPECT_EQ(Run("6X" + long_name + "\n[Q" + "Q"), 0);
  EXPECT_EQ(Resident(0).name, std::string(20, 'N'));
  EXPECT_NE(Screen().find(" Player #      : 149\r\n"), std::string::npos);
  // Record 149 was written back unchanged; only record 0 differs.
  const std::string after = FileBytes(module_dir + "wplayer.dat");
  EXPECT_EQ(after.substr(95), residents_before_.substr(95));
}

TEST_F(EditorTest, PlayerEditorNextWrapsAndEveryExitWrites) {
  EXPECT_EQ(Run("6[]mq" "Q"), 0);
  EXPECT_EQ(Count(Screen(), " Player #      : 0\r\n"), 3u);
  EXPECT_EQ(Resident(0).has_garage, 1);  // q in lower case also writes
}

TEST_F(EditorTest, HouseTypeIsAskedUntilValidAndNinetyNineMeansNoHouse) {
  EXPECT_EQ(Run("6326\n-1\n65635\n99\nQQ"), 0);
  EXPECT_EQ(Count(Screen(), "Enter New House Type(0-25,99=NoHouse): "), 1u);
  const ResidentRecord r = Resident(0);
  EXPECT_EQ(r.house_type, 99);
  EXPECT_EQ(r.owns_house, 0);
  EXPECT_NE(Screen().find("(1) Own a House         ? NO"), std::string::npos);
}

TEST_F(EditorTest, PlayerEditorFieldsAndLayout) {
  EXPECT_EQ(Run("64A much longer house name than thirty\n6abc\n75\n770000\nB99999999999\nC-2\nv1Q" "Q"), 0);
  const ResidentRecord r = Resident(0);
  EXPECT_EQ(r.house_name, "A much longer house name than ");
  EXPECT_EQ(r.crimes, 0);
  EXPECT_EQ(r.last_stolen, 0);  // too large for the field: none of its bits are kept
  EXPECT_EQ(r.safe_gold, 0);  // too large for the field
  EXPECT_EQ(r.safe_gems, -2);
  EXPECT_EQ(r.owns_house, 0);
  EXPECT_EQ(r.spare_addition, 0);
  const std::string& out = env.local_output;
  EXPECT_NE(out.find("{XY 43,10}"), std::string::npos);
  EXPECT_NE(out.find("{XY 25,19}"), std::string::npos);
  EXPECT_NE(out.find("{XY 1,21}"), std::string::npos);
  EXPECT_NE(Screen().find("  (3) House Type          : 2\r\n (A) Building House? NO\r\n  (4) House Name"),
            std::string::npos);
  EXPECT_NE(Screen().find("  Editing Player [Q]: "), std::string::npos);
}

TEST_F(EditorTest, HouseEditorWrapsFromTheLastToTheFirstRecord) {
  EXPECT_EQ(Run("7[2abc\n]QQ"), 0);
  EXPECT_EQ(House(25).cost, 0);
  EXPECT_EQ(House(0).cost, 1000);
  const std::string screen = Screen();
  const size_t last = screen.find("House Type Number              : 25\r\n");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(screen.find("House Type Number              : 0\r\n", last), std::string::npos);
  EXPECT_EQ(FileBytes(module_dir + "houses.dat").substr(0, 25 * 52), houses_before_.substr(0, 25 * 52));
}

TEST_F(EditorTest, HouseEditorFields) {
  const std::string long_name(35, 'H');
  EXPECT_EQ(Run("71" + long_name + "\n 4120\n570000\n3a6hiQ" "Q"), 0);
  const HouseType h = House(0);
  EXPECT_EQ(h.name, std::string(30, 'H'));
  EXPECT_EQ(h.max_safe_gems, 120);
  EXPECT_EQ(h.max_safe_gold, 70000);
  EXPECT_EQ(h.for_unmarried, 1);
  EXPECT_EQ(h.allows_garage, 1);
  EXPECT_EQ(h.available, 0);
  EXPECT_EQ(h.allows_security, 1);
  EXPECT_EQ(h.spare, 0);
  EXPECT_NE(Screen().find("House Name Now - " + std::string(30, 'H') + "\r\n<MORE>"), std::string::npos);
  EXPECT_NE(env.local_output.find("{XY 25,16}"), std::string::npos);
  EXPECT_NE(Screen().find("  Editing Houses [Q]: \r\n"), std::string::npos);
}

TEST_F(EditorTest, HouseEditorRefusesANegativeCostOrCapacityAndKeepsTheOldValue) {
  constexpr char kRefused[] = "An amount below 0 cannot be stored; the old value stays.\r\n<MORE>";
  struct Case {
    const char* name;
    std::string keys;  // after record 0 is on the screen; a refusal's pause takes a space
    int refusals;
    int32_t cost;
    int32_t max_safe_gold;
    int16_t max_safe_gems;
  };
  // Record 0 starts with cost 1000, gold 0, gems 0.
  const Case cases[] = {
      {"a negative cost", "2-5\n ", 1, 1000, 0, 0},
      {"a negative gold capacity", "5500\n5 -70000\n ", 1, 1000, 500, 0},
      {"a negative gems capacity", "412\n4-1\n ", 1, 1000, 0, 12},
      {"0 and positive amounts are stored", "20\n5250000\n4120\n", 0, 0, 250000, 120},
      {"a gems capacity beyond the field reads as 0", "412\n465546\n", 0, 1000, 0, 0},
      {"a cost beyond the field reads as 0", "23000000000\n", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HouseType fresh = House(0);
    fresh.cost = 1000;
    fresh.max_safe_gold = 0;
    fresh.max_safe_gems = 0;
    WriteRecord(module_dir + "houses.dat", 0, fresh);
    env.local_output.clear();
    EXPECT_EQ(Run("7" + c.keys + "QQ"), 0);
    EXPECT_EQ(Count(Screen(), kRefused), static_cast<size_t>(c.refusals));
    const HouseType h = House(0);
    EXPECT_EQ(h.cost, c.cost);
    EXPECT_EQ(h.max_safe_gold, c.max_safe_gold);
    EXPECT_EQ(h.max_safe_gems, c.max_safe_gems);
  }
}

TEST_F(EditorTest, EndOfInputKeepsTheRecordBeingEdited) {
  // A script that stops inside an editor keeps its changes, as it keeps
  // changed options.
  EXPECT_EQ(Run("6XAlice\n"), 0);
  EXPECT_EQ(Resident(0).name, "Alice");
  EXPECT_EQ(Run("7]2500\n"), 0);
  EXPECT_EQ(House(1).cost, 500);
  EXPECT_EQ(House(0).cost, 1000);
}

TEST_F(EditorTest, TypedNamesLoseControlCharacters) {
  EXPECT_EQ(Run("6XBad\x1b[2JName\nQQ"), 0);
  EXPECT_EQ(Resident(0).name, "Bad[2JName");
}

// A local keyboard that lets "another node" change files while the editor
// waits for the sysop's key.
class NodeMeanwhileEnv : public MemEnv {
 public:
  char LocalReadKey() override {
    if (on_key) on_key(keys_asked);
    ++keys_asked;
    return MemEnv::LocalReadKey();
  }
  std::function<void(int)> on_key;
  int keys_asked = 0;
};

// While the sysop edits record 3 a node steals from its safe, wakes its
// owner and adds a crime; only the fields the sysop changed are stored over
// that, so both survive. A field both changed keeps the sysop's value.
TEST_F(EditorTest, PlayerEditorStoresOnlyTheSysopsFieldsOverANodesChange) {
  struct Case {
    const char* what;
    std::string keys;  // after moving to record 3
    int32_t safe_gold;
    uint8_t at_home;
    int16_t crimes;
    std::string name;
  };
  const Case cases[] = {
      {"different fields", "XAlice\nQ", 400, 0, 5, "Alice"},
      {"the same field", "B2500\nQ", 2500, 0, 5, "Player3"},
      {"nothing changed", "Q", 400, 0, 5, "Player3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResidentRecord start = Resident(3);
    start.safe_gold = 800;
    start.at_home = 1;
    start.crimes = 4;
    start.name = "Player3";
    WriteRecord(module_dir + "wplayer.dat", 3, start);
    NodeMeanwhileEnv node_env;
    node_env.local_keys = "6]]]" + c.keys + "Q";
    node_env.on_key = [&](int asked) {
      if (asked != 4) return;  // record 3 is on the screen
      UpdateRecord<ResidentRecord>(node_env, module_dir + "wplayer.dat", 3, true, [](ResidentRecord& r) {
        r.safe_gold /= 2;
        r.at_home = 0;
        ++r.crimes;
      });
    };
    EXPECT_EQ(ConfigMenu(node_env, module_dir), 0);
    const ResidentRecord r = Resident(3);
    EXPECT_EQ(r.safe_gold, c.safe_gold);
    EXPECT_EQ(r.at_home, c.at_home);
    EXPECT_EQ(r.crimes, c.crimes);
    EXPECT_EQ(r.name, c.name);
  }
}

// The store is a read-modify-write under the file's lock: a node's lock is
// waited for (a stale one broken after its nine waits), and none is left.
TEST_F(EditorTest, EditorsStoreUnderTheFilesLock) {
  for (const auto& [keys, file] : {std::pair{"6XAlice\nQQ", "wplayer.dat"}, {"72700\nQQ", "houses.dat"}}) {
    SCOPED_TRACE(file);
    NodeMeanwhileEnv node_env;
    node_env.local_keys = keys;
    const std::string lock = module_dir + std::string(file).substr(0, std::strlen(file) - 1) + "X";
    node_env.on_key = [&](int asked) {
      if (asked == 2) PutFile(lock, "a node that ended");
    };
    EXPECT_EQ(ConfigMenu(node_env, module_dir), 0);
    EXPECT_EQ(node_env.sleeps, 9);
    EXPECT_FALSE(Present(lock));
  }
  EXPECT_EQ(Resident(0).name, "Alice");
  EXPECT_EQ(House(0).cost, 700);
}

}  // namespace
}  // namespace welk::testing
