// Messages to other players through LORD's mail files, and the daily news.
//
// A player's mail file is "MAIL" + player number + ".DAT" in LORD's directory
// (the current directory of the game); each message is appended in one piece
// under the mail file's lock, lines ending in CR LF. Every message the game
// sends is built here from the sender's name (and an amount or a new name),
// so a place only chooses which message to send.
#ifndef WELKMORE_STORE_MAIL_H_
#define WELKMORE_STORE_MAIL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_env.h"

namespace welk {

// The rule line under a message title.
inline constexpr std::string_view kMailRule =
    "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2";
// The Law Center's rule line: "`2-`0=" 34 times, then "`2-".
std::string LawRule();

enum class Message {
  kThugs = 1,          // day change: dragged out of the house
  kThugsScaredAway,    // day change: the security system scared them away
  kHouseBought,        // first house bought, shared with the spouse
  kHouseRemodelled,    // the shared house re-modelled
  kDivorce,            // divorced at the priest's office
  kKidTaken,           // the tall man took a kid
  kGoldStolen,         // half of the safe's gold stolen
  kSnubbed,            // kicked out of the house
  kTrialGold,          // trial won over stolen gold
  kTrialChild,         // trial won over a stolen child
  kTrialBoth,          // trial won over both
  kHouseRenamed,       // extra: the new house name
  kGemsWithdrawn,      // extra: the amount
  kGemsDeposited,      // extra: the amount
  kGoldTaken,          // extra: the amount
  kGoldDeposited,      // extra: the amount
  kAsleepAtHome,       // going to sleep in the shared house
  kAddedGarage,
  kAddedSurveillance,
  kAddedKidsRooms,
  kAddedPool,
  kAddedGameRoom,
  kAddedTrainingRoom,
  kAddedGarden,
  kAddedSecurity,      // = 25
};

// The lines of a message: title, rule, body, and the empty first or last
// line where the message has one. `name` is the sender's LORD name (colour
// codes kept); `extra` the amount or new house name where the message takes
// one.
std::vector<std::string> MessageLines(Message message, std::string_view name = {},
                                      std::string_view extra = {});

// "MAIL" + player number + ".DAT".
std::string MailFileName(int16_t player_number);

// Appends `lines` (each followed by CR LF) to the recipient's mail file under
// its lock, creating the file when it is missing. Raises an internal error
// when the file cannot be written.
void SendMail(StoreEnv& env, int16_t player_number, const std::vector<std::string>& lines);

// SendMail of one catalogue message.
void SendMessage(StoreEnv& env, int16_t player_number, Message message,
                 std::string_view name = {}, std::string_view extra = {});

// News entries of the configuration tool.
inline constexpr std::string_view kNewsInstalled1 =
    "`.   `2The fabled new development of `0LORD Welkmore `2has officially opened on";
inline constexpr std::string_view kNewsInstalled2 =
    "`.   `2the far end of the forest.  It is rumored that there are cottages left!";
inline constexpr std::string_view kNewsUninstalled1 =
    "`.   `2The fabled new development of `0LORD Welkmore `2has DISAPPEARED!";
inline constexpr std::string_view kNewsUninstalled2 =
    "`.   `2Apparently they've gone belly up and have taken everything elsewhere";

// Appends the two lines and the closing line to "lognow.txt" in `host_dir`.
// The file must exist; raises an internal error otherwise.
void AppendNews(const std::string& host_dir, std::string_view line1, std::string_view line2);

}  // namespace welk

#endif  // WELKMORE_STORE_MAIL_H_
