// The house the house, safe, bank and sleep tests play in: Bob (player 1)
// owns a house of type 3, whose safe holds up to 10000 gold and 100 gems
// (type 4's safe holds as much as the fields can); married, he shares it with
// Carol (2), whose record holds the second copy of the house.
#ifndef WELKMORE_TESTS_GAME_HOUSE_FIXTURE_H_
#define WELKMORE_TESTS_GAME_HOUSE_FIXTURE_H_

#include <string>

#include "common/mail.h"
#include "common/record_io.h"
#include "tests/game/place_visit.h"
#include "tests/game/town_fixture.h"

namespace welk {

// What a house holds at the start of a test.
struct HouseStart {
  int32_t gold = 1000;      // Bob's gold on hand
  int16_t gems = 5;         // Bob's gems on hand
  int32_t safe_gold = 600;  // in both copies of the safe
  int16_t safe_gems = 7;
  int32_t bank_gold = 300;  // Bob's own account; Carol's holds 50
  int16_t house_type = 3;
  bool married = true;
};

class HouseTest : public TownTest {
 protected:
  HouseTest() {
    HouseType small = ReadRecord<HouseType>(Module("houses.dat"), 3);
    small.max_safe_gold = 10000;
    small.max_safe_gems = 100;
    WriteRecord(Module("houses.dat"), 3, small);
    HouseType vault = ReadRecord<HouseType>(Module("houses.dat"), 4);
    vault.max_safe_gold = 2147483647;
    vault.max_safe_gems = 32767;
    WriteRecord(Module("houses.dat"), 4, vault);
  }

  // Writes the players and their houses as `start` says.
  void MoveIn(const HouseStart& start = {}) const {
    HostPlayer bob = TestPlayer("Bob");
    HostPlayer carol = TestPlayer("Carol");
    bob.gold = start.gold;
    bob.gems = start.gems;
    if (start.married) {
      bob.married_to = 2;
      carol.married_to = 1;
    }
    WritePlayers({TestPlayer("Alice"), bob, carol});
    for (int n : {1, 2}) {
      if (n == 2 && !start.married) continue;
      ResidentRecord home = FreshResident();
      home.name = n == 1 ? "Bob" : "Carol";
      home.owns_house = 1;
      home.house_type = start.house_type;
      home.house_name = "`0Oak Hall";
      home.married_to = start.married ? static_cast<int16_t>(3 - n) : -1;
      home.safe_gold = start.safe_gold;
      home.safe_gems = start.safe_gems;
      home.bank_gold = n == 1 ? start.bank_gold : 50;
      WriteResident(n, home);
    }
  }

  // The mail file of player n ("" when there is none).
  std::string Mail(int n) const { return ReadText(Lord("MAIL" + std::to_string(n) + ".DAT")); }

  // One mail of the safe to Carol: its title, the rule, `body`, an empty line.
  static std::string TransactionMail(const std::string& body) {
    return "`0Welkmore Transaction\r\n" + std::string(kMailRule) + "\r\n" + body + "\r\n\r\n";
  }
};

// The part of a transcript after the first amount prompt ("...): ").
inline std::string AfterPrompt(const std::string& plain) {
  const size_t at = plain.find("): ");
  return at == std::string::npos ? std::string() : plain.substr(at + 3);
}

}  // namespace welk

#endif  // WELKMORE_TESTS_GAME_HOUSE_FIXTURE_H_
