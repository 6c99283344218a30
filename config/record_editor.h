// The frame both record editors share: one record at a time, written back to
// its slot whenever the sysop leaves it with Q, "[" or "]".
#ifndef WELKMORE_CONFIG_RECORD_EDITOR_H_
#define WELKMORE_CONFIG_RECORD_EDITOR_H_

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/env.h"
#include "common/record_io.h"
#include "common/text.h"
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

// Edits records 0..count-1 of `file`, starting with 0. `ask` draws the
// record and returns the key read; `edit` acts on any other key (letters in
// upper case).
template <typename Record, typename Ask, typename Edit>
void EditRecords(const std::string& file, int count, Ask ask, Edit edit) {
  int number = 0;
  Record record = ReadRecord<Record>(file, number);
  try {
    while (true) {
      const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(ask(record, number))));
      if (key != 'Q' && key != '[' && key != ']') {
        edit(record, key);
        continue;
      }
      WriteRecord(file, number, record);
      if (key == 'Q') return;
      number = (number + (key == '[' ? count - 1 : 1)) % count;
      record = ReadRecord<Record>(file, number);
    }
  } catch (const ProgramEnd&) {
    // End of input or a stop from outside leaves the record as Q would, like
    // the options, which are written back on such an end too.
    WriteRecord(file, number, record);
    throw;
  }
}

}  // namespace welk

#endif  // WELKMORE_CONFIG_RECORD_EDITOR_H_
