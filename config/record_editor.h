// The frame both record editors share: one record at a time, stored in its
// slot whenever the sysop leaves it with Q, "[" or "]".
//
// Nodes go on playing while the sysop edits: a theft from that player's
// safe, a spouse's deposit or the day change may change the record on disk
// while it is on the screen. The store is therefore one read-modify-write
// under the file's lock over the disk's current record, taking only the
// fields the sysop changed (compared with the record as it was read), so the
// node's change and the sysop's both survive. A field both changed gets the
// sysop's value: a typed amount is the value the sysop wants, not a move.
#ifndef WELKMORE_CONFIG_RECORD_EDITOR_H_
#define WELKMORE_CONFIG_RECORD_EDITOR_H_

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/env.h"
#include "store/record_io.h"
#include "kit/text.h"
#include "config/config_tool.h"

namespace welk {

// A key that flips one flag of the record.
template <typename Record>
struct FlagKey {
  char key;
  uint8_t Record::*flag;
};

// Flips the flag of `key`; false when no flag has that key.
template <typename Record, size_t N>
bool ToggleByKey(Record& record, char key, const FlagKey<Record> (&keys)[N]) {
  for (const FlagKey<Record>& k : keys) {
    if (k.key == key) {
      Toggle(record.*k.flag);
      return true;
    }
  }
  return false;
}

// A key that asks for a number field: its prompt, then the number entry.
template <typename Record, typename Field>
struct NumberKey {
  char key;
  const char* prompt;
  Field Record::*field;
};

// Asks for the number field of `key`; false when no field has that key.
template <typename Record, typename Field, size_t N>
bool EnterByKey(Env& env, Record& record, char key, const NumberKey<Record, Field> (&keys)[N]) {
  static_assert(sizeof(Field) == 2 || sizeof(Field) == 4);
  for (const NumberKey<Record, Field>& k : keys) {
    if (k.key == key) {
      WriteLocal(env, k.prompt);
      if constexpr (sizeof(Field) == 2) {
        record.*k.field = ReadNumber16(env);
      } else {
        record.*k.field = ReadNumber32(env);
      }
      return true;
    }
  }
  return false;
}

// One field of `mine` stored over `disk` when it differs from `base`.
template <typename Record, typename Field>
void TakeChanged(Record& disk, const Record& mine, const Record& base, Field Record::*field) {
  if (!(mine.*field == base.*field)) disk.*field = mine.*field;
}

// The fields the keys of a table edit, each through TakeChanged.
template <typename Record, typename Key, size_t N>
void TakeChangedByKeys(Record& disk, const Record& mine, const Record& base, const Key (&keys)[N]) {
  for (const Key& k : keys) {
    if constexpr (requires { k.flag; }) {
      TakeChanged(disk, mine, base, k.flag);
    } else {
      TakeChanged(disk, mine, base, k.field);
    }
  }
}

// Edits records 0..count-1 of `file`, starting with 0. `ask` draws the
// record and returns the key read; `edit` acts on any other key (letters in
// upper case); `merge(disk, mine, base)` stores the fields the editor
// changed over the disk's record, through TakeChanged. Each record is read,
// and stored, under the file's lock; a missing or short file raises an
// internal error.
template <typename Record, typename Ask, typename Edit, typename Merge>
void EditRecords(Env& env, const std::string& file, int count, Ask ask, Edit edit, Merge merge) {
  int number = 0;
  Record base = LoadRecord<Record>(env, file, number, false);
  Record record = base;
  auto store = [&] {
    UpdateRecord<Record>(env, file, number, false,
                         [&](Record& disk) { merge(disk, record, base); });
  };
  try {
    while (true) {
      const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(ask(record, number))));
      if (key != 'Q' && key != '[' && key != ']') {
        edit(record, key);
        continue;
      }
      store();
      if (key == 'Q') return;
      number = (number + (key == '[' ? count - 1 : 1)) % count;
      base = LoadRecord<Record>(env, file, number, false);
      record = base;
    }
  } catch (const ProgramEnd&) {
    // End of input or a stop from outside leaves the record as Q would, like
    // the options, which are written back on such an end too.
    store();
    throw;
  }
}

}  // namespace welk

#endif  // WELKMORE_CONFIG_RECORD_EDITOR_H_
