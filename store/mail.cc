/*
 * Turns a message number and a sender's name into finished text lines and appends them to a
 * player's mail file, and adds entries to the daily news. SendMessage has MessageLines build the
 * lines, then SendMail works out the file name, takes the lock and appends. The text is complete
 * before the lock is taken, so the lock covers only the file write. AppendNews is a separate path
 * that shares just the append call. No state is kept here between calls.
 */
#include "store/mail.h"

#include "store/errors.h"
#include "store/files.h"
#include "store/lock_file.h"

namespace welk {
namespace {

// AppendNews writes this as the third line of an entry, after the caller's two, so callers must
// not pass it themselves.
constexpr std::string_view kNewsClosing = "`.                                `2-`0=`2-`0=`2-`0=`2-";

// Copies the pieces into one new string, so the result stays valid after the views passed in, such
// as a caller's name, are gone.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// What differs between messages around the title and body. The defaults give a title, the plain
// mail rule and the body with no empty lines, so a case sets only its exceptions.
struct Layout {
  bool empty_first = false;
  bool law_rule = false;
  bool empty_last = false;
};

}  // namespace

// Each pass adds six characters, so the result is 34 * 6 + 3 = 207 bytes long, of which 69 are
// dashes and equals signs and the rest colour codes.
std::string LawRule() {
  std::string rule;
  for (int i = 0; i < 34; ++i) rule += "`2-`0=";
  return rule + "`2-";
}

// The switch only fills title, body and layout; the lines are put together once after it, so the
// order is the same for every message. The thug messages and kHouseBought ignore `name`, and only
// the rename, gem and gold transfer messages read `extra`. Arguments a message does not use are
// dropped without an error.
std::vector<std::string> MessageLines(Message message, std::string_view name,
                                      std::string_view extra) {
  std::string title;
  // Each element becomes one line of mail. Pieces inside a Cat call join into a single line, while
  // a new element starts the next one.
  std::vector<std::string> body;
  Layout layout;
  constexpr std::string_view kTransaction = "`0Welkmore Transaction";
  constexpr std::string_view kJustice = "`0Welkmore Justice!";
  constexpr std::string_view kAdded = "`0Your Spouse adds to your House!";
  // There is no default case: a value outside the enumerators would leave title and body empty and
  // yield just an empty line and the mail rule.
  switch (message) {
    case Message::kThugs:
      title = "`0Welkmore Thugs";
      body = {"`2A group of unhappy thugs came into your house and dragged you out into the",
              "fields so other warriors could happily trounce upon your very soul for the",
              "evils you have caused them."};
      layout.empty_last = true;
      break;
    case Message::kThugsScaredAway:
      title = "`0Welkmore Thugs";
      body = {"`2A group of unhappy thugs came by your house, but were scared away by the",
              "security system you had installed.  You thank your lucky stars that you had",
              "that system installed."};
      layout.empty_last = true;
      break;
    case Message::kHouseBought:
      title = "`2LORD Welkmore Event!";
      body = {"`2Your spouse has bought a home in LORD Welkmore! It is yours to share! Have",
              "fun."};
      break;
    case Message::kHouseRemodelled:
      title = "`0New House!";
      // The colour code after the name sets the colour again, since a name may carry codes of its
      // own that would otherwise run on into the text. The other messages with a name do the same.
      body = {Cat({"`0", name, " `2has upgraded your house!  It's being built in `0Welkmore!"})};
      break;
    case Message::kDivorce:
      title = "`0Evil Event from Welkmore!";
      body = {Cat({"`%", name, "`2 divorced you!  You are seriously snubbed!"}),
              "Your charm goes down to 1!"};
      break;
    case Message::kKidTaken:
      title = "`2The Tall Man Strikes Again!";
      body = {Cat({"`%", name, " `2hired the tall man to steal one of your kids!"}),
              " It appears there is no justice in this land anymore..."};
      break;
    case Message::kGoldStolen:
      title = "`0  A theif!  A theif!";
      body = {Cat({"`0", name, "`2 stole half of your stored gold in Welkmore!"}),
              "`2Justice is not entirely bad, however, as the little puke that",
              "`2stole it for them took 50%!"};
      // With the empty line first, this message comes to six lines: empty, title, rule and three
      // of body.
      layout.empty_first = true;
      break;
    case Message::kSnubbed:
      title = "`0  Royally Snubbed!";
      body = {Cat({"`0 ", name, "`2 managed to get you kicked out of your house in"}),
              "`0 LORD `2Welkmore!  It didn't even cost them that much either."};
      layout.empty_first = true;
      break;
    case Message::kTrialGold:
      title = kJustice;
      body = {Cat({"`2", name, " `2has taken revenge on you for stealing some of his gold."}),
              "You have lost all gold on hand!"};
      layout.law_rule = true;
      break;
    case Message::kTrialChild:
      title = kJustice;
      body = {Cat({"`2", name, " `2has taken revenge on you for stealing his child."})};
      layout.law_rule = true;
      break;
    case Message::kTrialBoth:
      title = kJustice;
      body = {Cat({"`2", name, " `2has gotten revenge on you for stealing his child and gold!"}),
              "They have taken all of your gold on hand, PLUS their child back!"};
      layout.law_rule = true;
      break;
    case Message::kHouseRenamed:
      title = "`0Change Name!";
      body = {Cat({"`0", name, " `2has changed your house name to `$", extra})};
      layout.empty_last = true;
      break;
    case Message::kGemsWithdrawn:
      title = kTransaction;
      // With name "Ann" and extra "5" this gives "`0Ann `2has withdrawn `$5 `2gems from your
      // house's bank." The amount arrives as text and is not checked here.
      body = {Cat({"`0", name, " `2has withdrawn `$", extra, " `2gems from your house's bank."})};
      layout.empty_last = true;
      break;
    case Message::kGemsDeposited:
      title = kTransaction;
      body = {Cat({"`0", name, " `2has deposited `$", extra, " `2gems in your house's safe."})};
      layout.empty_last = true;
      break;
    case Message::kGoldTaken:
      title = kTransaction;
      body = {Cat({"`0", name, " `2has taken `$", extra, " `2gold from your house's safe."})};
      layout.empty_last = true;
      break;
    case Message::kGoldDeposited:
      title = kTransaction;
      body = {Cat({"`0", name, " `2has deposited `$", extra, " `2gold in your house's safe."})};
      layout.empty_last = true;
      break;
    case Message::kAsleepAtHome:
      title = "`0Welkmore Spousal House Update";
      body = {Cat({"Your spouse, `0", name, " `2is asleep in your house."})};
      layout.empty_last = true;
      break;
    case Message::kAddedGarage:
      title = kAdded;
      body = {Cat({"`0", name, " `2has added a `0Garage `2to your house in `0Welkmore!"})};
      break;
    case Message::kAddedSurveillance:
      title = kAdded;
      body = {Cat({"`0", name, " `2has added a `0Surveillance System `2to your house"}),
              "`2in `0Welkmore!"};
      break;
    case Message::kAddedKidsRooms:
      title = kAdded;
      body = {Cat({"`0", name, " `2has added `0Kids Rooms `2to your house in `0Welkmore!"})};
      break;
    case Message::kAddedPool:
      title = kAdded;
      body = {Cat({"`0", name, " `2has added a `0Pool/Sauna `2to your house in `0Welkmore!"})};
      break;
    case Message::kAddedGameRoom:
      title = kAdded;
      body = {Cat({"`0", name, " `2has added a `0Game Room `2to your house in `0Welkmore!"})};
      break;
    case Message::kAddedTrainingRoom:
      title = kAdded;
      body = {Cat({"`0", name, " `2has added a `0Training Room `2to your house"}),
              "`2in `0Welkmore!"};
      break;
    case Message::kAddedGarden:
      title = kAdded;
      body = {Cat({"`0", name, " `2has added a `0Garden `2to your house in `0Welkmore!"})};
      break;
    case Message::kAddedSecurity:
      title = kAdded;
      body = {Cat({"`0", name, " `2has added a `0Security System `2to your"}),
              "`2house in `0Welkmore!"};
      break;
  }
  std::vector<std::string> lines;
  if (layout.empty_first) lines.emplace_back();
  lines.push_back(title);
  // The explicit std::string is needed because both branches must have one type and a string_view
  // does not convert to a string by itself.
  lines.push_back(layout.law_rule ? LawRule() : std::string(kMailRule));
  lines.insert(lines.end(), body.begin(), body.end());
  if (layout.empty_last) lines.emplace_back();
  return lines;
}

// The number is not padded: player 7 gives "MAIL7.DAT".
std::string MailFileName(int16_t player_number) {
  return "MAIL" + std::to_string(player_number) + ".DAT";
}

void SendMail(StoreEnv& env, int16_t player_number, const std::vector<std::string>& lines) {
  // Checked before the name is built, as -1 would otherwise name a file "MAIL-1.DAT". Zero passes.
  if (player_number < 0) {
    WELK_RAISE(kErrRangeCheck, "mail to player " + std::to_string(player_number));
  }
  std::string name = MailFileName(player_number);
  // Declared before the append and held to the end of the function, so the whole message goes in
  // under one lock.
  ScopedLock lock(env, name, false);
  AppendTextLines(name, lines);
}

void SendMessage(StoreEnv& env, int16_t player_number, Message message, std::string_view name,
                 std::string_view extra) {
  SendMail(env, player_number, MessageLines(message, name, extra));
}

void AppendNews(const std::string& host_dir, std::string_view line1, std::string_view line2) {
  std::string path = JoinPath(host_dir, "lognow.txt");
  // The append would create a missing file, as it does for mail, so the check has to come first.
  if (!FileExists(path)) WELK_RAISE(kErrFileNotFound, path + " not found");
  AppendTextLines(path, {std::string(line1), std::string(line2), std::string(kNewsClosing)});
}

}  // namespace welk
