// The four moves between the caller's pockets and the house safe (gold and
// gems) or the First Bank account (gold). Each is one move of both files on
// the disk's current values: the amount is checked against the balance and
// the gold or gems on hand as they are on disk now (a thief or the spouse may
// have taken some since the screen was drawn), the giving side is written
// first, and a move of the safe gives the spouse's copy the same move.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "store/mail.h"
#include "kit/text.h"
#include "town/house_menu.h"
#include "game/shared_house.h"
#include "game/town_records.h"

namespace welk {
namespace {

constexpr int64_t kMaxGold = std::numeric_limits<int32_t>::max();
constexpr int64_t kMaxGems = std::numeric_limits<int16_t>::max();
// The most the bank's sign promises to keep.
constexpr int64_t kBankLimit = 2000000000;

// What a move found; its lines are written once the locks are released.
enum class Outcome {
  kMoved,
  kZero,          // 0 was typed: nothing moves
  kShort,         // the giving side holds less than the amount
  kFull,          // the safe cannot hold the new total
  kNoFit,         // the new total does not fit the safe's field: dropped silently
  kCannotCarry,   // the pocket's field cannot take the amount
  kBankLimit,     // the account would pass the bank's limit
};

struct Move {
  Outcome outcome = Outcome::kMoved;
  int64_t amount = 0;  // as typed, then "1 for all" resolved
};

// The field that holds the balance of `place`.
int32_t ResidentRecord::*Balance(GoldPlace place) {
  return place == GoldPlace::kSafe ? &ResidentRecord::safe_gold : &ResidentRecord::bank_gold;
}

// The caller's house type: what the safe may hold. A house type outside the
// table holds nothing.
HouseType SafeCapacity(const Game& game, const ResidentRecord& home) {
  if (home.house_type < 0 || home.house_type >= kMaxHouseTypes) return HouseType{};
  return game.house_table[home.house_type];
}

// The caller's rows of the tables follow the stored balances, so the
// statistics show them.
void FollowTables(Game& game) {
  ResidentRecord& row = game.resident_table[game.player_number];
  row.safe_gold = game.resident.safe_gold;
  row.bank_gold = game.resident.bank_gold;
  row.safe_gems = game.resident.safe_gems;
  game.host_table[game.player_number].gold = game.host.gold;
}

// Records why the move was refused; returns false, the refusal of a move.
bool Refuse(Move& move, Outcome why) {
  move.outcome = why;
  return false;
}

void SayAndPause(Env& env, const std::string& line) {
  WriteColourLine(env, line);
  MorePause(env);
}

// Opens a move's screen: the caller's records brought up to the disk's
// values, the line `balance_line` makes of them, and the amount asked for
// (gold as a 32-bit number, gems as a 16-bit one).
int64_t AskAmount(Game& game, const std::function<std::string(const Game&)>& balance_line,
                  std::string_view prompt, bool gold) {
  Env& env = game.env;
  RefreshCallerRecords(game, TownFiles::kBoth);
  KitWriteLine(env);
  WriteColourLine(env, balance_line(game));
  KitWriteLine(env);
  WriteColour(env, prompt);
  const int64_t amount = gold ? int64_t{KitReadLongNumber(env)} : int64_t{KitReadNumber(env)};
  KitWriteLine(env);
  return amount;
}

// Closes a move that was made: the tables follow, the result's text and
// line, the spouse's mail (before the pause, so an end there loses none), a
// pause. `mail` is sent only where the move has a spouse to tell.
void ShowMoved(Game& game, const std::string& result, const std::string& line,
               std::optional<Message> mail, int64_t amount) {
  Env& env = game.env;
  FollowTables(game);
  WriteColour(env, "\r\n`0" + Num(amount) + result);
  WriteColourLine(env, line);
  const int16_t spouse = SpouseNumber(game);
  if (mail && spouse >= 0) SendMessage(env, spouse, *mail, game.host.name, Num(amount));
  MorePause(env);
}

}  // namespace

void TakeGems(Game& game) {
  Env& env = game.env;
  Move move;
  move.amount = AskAmount(
      game, [](const Game& g) { return "`2You currently have `0" + Num(g.resident.safe_gems) + " `2deposited."; },
      "`2Enter Amount to take(`01 for all`2):`% ", false);
  if (move.amount < 0) return SayAndPause(env, "`2You can't take out negative amounts!");

  ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kResident, [&](TownRecords& records) {
    ResidentRecord& home = records.CallerResident();
    HostPlayer& me = records.CallerHost();
    // The amount as typed: 1 from an empty safe is too much.
    if (home.safe_gems - move.amount < 0) return Refuse(move, Outcome::kShort);
    if (move.amount == 0) return Refuse(move, Outcome::kZero);
    if (move.amount == 1) move.amount = home.safe_gems;
    if (me.gems + move.amount > kMaxGems) return Refuse(move, Outcome::kCannotCarry);
    home.safe_gems = static_cast<int16_t>(home.safe_gems - move.amount);
    me.gems = static_cast<int16_t>(me.gems + move.amount);
    UpdateSpouseRecord(game, records, SafeMove(0, -move.amount));
    return true;
  });

  const std::string in_safe = Num(game.resident.safe_gems);
  switch (move.outcome) {
    case Outcome::kShort:
      return SayAndPause(env, "\r\n`2You don't have that many gems deposited!");
    case Outcome::kZero:
      return SayAndPause(env, "`00 `2gems taken.  `0" + in_safe + " `2gems remain in safe.");
    case Outcome::kCannotCarry:
      return SayAndPause(env, "\r\n`2You can't carry that many gems!");
    default:
      break;
  }
  ShowMoved(game, " `2gems taken.   ", "`0" + in_safe + " `2gems remain in safe.", Message::kGemsWithdrawn,
            move.amount);
}

void LeaveGems(Game& game) {
  Env& env = game.env;
  Move move;
  move.amount = AskAmount(
      game,
      [](const Game& g) {
        return "`2You currently have `0" + Num(g.resident.safe_gems) + " `2deposited and `0" + Num(g.host.gems) +
               " `2on hand.";
      },
      "`2Enter Amount to leave(`01 for all`2):`% ", false);
  if (move.amount < 0) return SayAndPause(env, "`2You can't deposit negative amounts!");

  ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& records) {
    ResidentRecord& home = records.CallerResident();
    HostPlayer& me = records.CallerHost();
    if (move.amount == 0) return Refuse(move, Outcome::kZero);
    if (move.amount == 1) move.amount = std::max<int64_t>(0, me.gems);
    if (me.gems < move.amount) return Refuse(move, Outcome::kShort);
    const int64_t total = home.safe_gems + move.amount;
    if (total > kMaxGems) return Refuse(move, Outcome::kNoFit);
    if (total > SafeCapacity(game, home).max_safe_gems) return Refuse(move, Outcome::kFull);
    home.safe_gems = static_cast<int16_t>(total);
    me.gems = static_cast<int16_t>(me.gems - move.amount);
    UpdateSpouseRecord(game, records, SafeMove(0, move.amount));
    return true;
  });

  const std::string in_safe = Num(game.resident.safe_gems);
  switch (move.outcome) {
    case Outcome::kZero:
      return SayAndPause(env, "`00 `2gems left.   `0" + in_safe + " `2gems currently in safe.");
    case Outcome::kShort:
      return SayAndPause(env, "\r\n`2You don't have that many gems to deposit!");
    case Outcome::kNoFit:
      return;
    case Outcome::kFull:
      return SayAndPause(env, "\r\n`2I'm sorry, but your safe cannot hold that many gems!");
    default:
      break;
  }
  ShowMoved(game, " `2gems deposited.   ", "`0" + in_safe + " `2gems currently in safe.",
            Message::kGemsDeposited, move.amount);
}

void WithdrawGold(Game& game, GoldPlace place) {
  Env& env = game.env;
  const bool safe = place == GoldPlace::kSafe;
  const auto field = Balance(place);
  Move move;
  move.amount = AskAmount(
      game,
      [&](const Game& g) {
        return "`2You currently have `0" + Num(g.resident.*field) + " `2deposited.";
      },
      "`2Enter Amount to withdraw(`01 for all`2):`% ", true);
  if (move.amount < 0) return SayAndPause(env, "`2You can't take out negative ammounts!");

  ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kResident, [&](TownRecords& records) {
    int32_t& balance = records.CallerResident().*field;
    HostPlayer& me = records.CallerHost();
    if (balance - move.amount < 0) return Refuse(move, Outcome::kShort);
    if (move.amount == 0) return Refuse(move, Outcome::kZero);
    if (move.amount == 1) move.amount = balance;
    if (me.gold + move.amount > kMaxGold) return Refuse(move, Outcome::kCannotCarry);
    balance = static_cast<int32_t>(balance - move.amount);
    me.gold = static_cast<int32_t>(me.gold + move.amount);
    // The bank account is the caller's alone.
    if (safe) UpdateSpouseRecord(game, records, SafeMove(-move.amount, 0));
    return true;
  });

  const std::string left = Num(game.resident.*field);
  switch (move.outcome) {
    case Outcome::kShort:
      return SayAndPause(env, "\r\n`2You don't have that much gold deposited!");
    case Outcome::kZero:
      return SayAndPause(env, "`00 `2gold withdrawn.   `0" + left +
                                  (safe ? " `2gold remains in safe." : " `2gold remains in the bank."));
    case Outcome::kCannotCarry:
      return SayAndPause(env, "\r\n`2You can't carry that much gold!");
    default:
      break;
  }
  ShowMoved(game, " `2gold withdrawn.   ",
            "`0" + left + (safe ? " `2gold remains in the safe." : " `2gold remains in the bank."),
            safe ? std::optional(Message::kGoldTaken) : std::nullopt, move.amount);
}

void DepositGold(Game& game, GoldPlace place) {
  Env& env = game.env;
  const bool safe = place == GoldPlace::kSafe;
  const auto field = Balance(place);
  Move move;
  move.amount = AskAmount(
      game,
      [&](const Game& g) {
        return "`2You currently have `0" + Num(g.resident.*field) + " `2deposited and `0" +
               Num(g.host.gold) + " `2gold on hand.";
      },
      "`2Enter amount you wish to deposit(`01 for all`2):`% ", true);
  if (move.amount < 0) return SayAndPause(env, "`2You can't deposit negative amounts!");

  ChangeTownRecords(game, TownFiles::kBoth, WriteFirst::kHost, [&](TownRecords& records) {
    ResidentRecord& home = records.CallerResident();
    int32_t& balance = home.*field;
    HostPlayer& me = records.CallerHost();
    if (move.amount == 0) return Refuse(move, Outcome::kZero);
    if (move.amount == 1) move.amount = std::max<int64_t>(0, me.gold);
    if (me.gold < move.amount) return Refuse(move, Outcome::kShort);
    const int64_t total = balance + move.amount;
    if (safe) {
      if (total > kMaxGold) return Refuse(move, Outcome::kNoFit);
      if (total > SafeCapacity(game, home).max_safe_gold) return Refuse(move, Outcome::kFull);
    } else if (total > kBankLimit) {
      return Refuse(move, Outcome::kBankLimit);
    }
    balance = static_cast<int32_t>(total);
    me.gold = static_cast<int32_t>(me.gold - move.amount);
    if (safe) UpdateSpouseRecord(game, records, SafeMove(move.amount, 0));
    return true;
  });

  const std::string stored = Num(game.resident.*field);
  switch (move.outcome) {
    case Outcome::kZero:
      return SayAndPause(env, "`00 `2gold deposited.  `0" + stored + " `2gold remains stored.");
    case Outcome::kShort:
      return SayAndPause(env, "\r\n`2You don't have that much gold to deposit!");
    case Outcome::kNoFit:
      return;
    case Outcome::kFull:
      return SayAndPause(env, "\r\n`2I'm sorry but your safe cannot hold that much gold!");
    case Outcome::kBankLimit:
      return SayAndPause(env, "\r\n`%\"`0I'm sorry, but no account here may hold more than 2 billion gold.`%\"");
    default:
      break;
  }
  ShowMoved(game, "`2 gold deposited.   ",
            "`0" + stored + (safe ? " `2gold currently in safe." : " `2gold currently in bank."),
            safe ? std::optional(Message::kGoldDeposited) : std::nullopt, move.amount);
}

}  // namespace welk
