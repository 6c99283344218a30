/*
 * Gives the screen tests their expected output and their loaded tables. Rendered writes its
 * entries in order to a single MemEnv, so what one line leaves set on the terminal is there for
 * the next.
 */
#include "tests/game/screen_text.h"

#include <algorithm>

#include "common/record_io.h"
#include "common/text.h"

namespace welk {

std::string Rendered(const std::vector<std::string>& lines) {
  MemEnv env;
  for (const std::string& line : lines) {
    if (line == kClearScreen) {
      env.KitClearScreen();
    } else {
      WriteColourLine(env, line);
    }
  }
  return env.output;
}

std::string Repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

void LoadTablesQuietly(Game& game) {
  const auto hosts = ReadRecords<HostPlayer>(HostPath(), kMaxPlayers);
  std::copy(hosts.begin(), hosts.end(), game.host_table.begin());
  // host_count is the index of the last host record, not their number: 3 records give 2.
  game.host_count = static_cast<int16_t>(hosts.size() - 1);
  const auto residents = ReadRecords<ResidentRecord>(ResidentPath(game), kMaxPlayers);
  std::copy(residents.begin(), residents.end(), game.resident_table.begin());
}

}  // namespace welk
