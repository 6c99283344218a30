// Fuzzes the kit's line editor and number readers with any keys over the
// scripted terminal: lines stay within 255 characters and hold no control
// character other than TAB, whatever was typed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/env.h"
#include "kit/text.h"
#include "helpers/memenv/memenv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  welk::MemEnv env(std::string(reinterpret_cast<const char*>(data), size));
  try {
    for (int round = 0;; ++round) {
      if (round % 3 == 1) {
        welk::KitReadNumber(env);
      } else if (round % 3 == 2) {
        welk::KitReadLongNumber(env);
      } else {
        const std::string line = welk::KitReadLine(env);
        if (line.size() > 255) std::abort();
        for (char c : line) {
          if (static_cast<unsigned char>(c) < 32 && c != '\t') std::abort();
        }
      }
    }
  } catch (const welk::ProgramEnd&) {
  }
  return 0;
}
