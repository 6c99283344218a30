// The world of the crimes and the trials: Alice (0), Bob (1, the caller),
// Carol (2) and Dave (3) in player.dat, crimes tracked, and Bob's game with
// the start-up tables as the files hold them when it is made.
#ifndef WELKMORE_TESTS_GAME_CRIME_FIXTURE_H_
#define WELKMORE_TESTS_GAME_CRIME_FIXTURE_H_

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/mail.h"
#include "common/record_io.h"
#include "tests/game/screen_text.h"
#include "tests/game/town_fixture.h"

namespace welk {

// Everything a message adds to a mail file.
inline std::string MailText(Message message, std::string_view name) {
  std::string text;
  for (const std::string& line : MessageLines(message, name)) text += line + "\r\n";
  return text;
}

class CrimeTest : public TownTest {
 protected:
  CrimeTest() {
    WritePlayers({TestPlayer("Alice"), TestPlayer("Bob"), TestPlayer("Carol"), TestPlayer("Dave")});
    SetTrackCrimes(1);
  }

  void SetTrackCrimes(uint8_t on) const {
    ConfigRecord config = Config();
    config.track_crimes = on;
    WriteConfig(config);
  }

  // A change made on disk, as another node (or the sysop's editor) would.
  void ChangeHost(int n, const std::function<void(HostPlayer&)>& change) const {
    HostPlayer p = Host(n);
    change(p);
    WriteRecord(Lord("player.dat"), n, p);
  }
  void ChangeResident(int n, const std::function<void(ResidentRecord&)>& change) const {
    ResidentRecord r = Resident(n);
    change(r);
    WriteResident(n, r);
  }

  // Player `player`'s game with the start-up tables as the files hold them now.
  std::unique_ptr<Game> GameWithTables(Env& env, int16_t player = 1) const {
    auto game = LoadedGame(env, player);
    LoadTablesQuietly(*game);
    return game;
  }

  void RemoveMail() const {
    for (int n = 0; n < 4; ++n) std::remove(Lord(MailFileName(static_cast<int16_t>(n))).c_str());
  }
};

}  // namespace welk

#endif  // WELKMORE_TESTS_GAME_CRIME_FIXTURE_H_
