#include "helpers/memenv/memenv.h"

#include <algorithm>
#include <utility>

#include "kit/text.h"
#include "store/files.h"

namespace welk {

namespace {

// A transcript without its "{...}" markers.
std::string WithoutMarkers(const std::string& transcript) {
  std::string plain;
  for (size_t i = 0; i < transcript.size(); ++i) {
    if (transcript[i] == '{') {
      size_t close = transcript.find('}', i);
      if (close != std::string::npos) {
        i = close;
        continue;
      }
    }
    plain += transcript[i];
  }
  return plain;
}

}  // namespace

MemEnv::MemEnv(std::string k, uint32_t seed) : keys(std::move(k)), rng_(seed) {}

std::string MemEnv::PlainOutput() const { return WithoutMarkers(output); }

std::string MemEnv::PlainLocalOutput() const { return WithoutMarkers(local_output); }

void MemEnv::KitStart(const std::string& name) { control_file = name; }

void MemEnv::ApplyKitSettings(const KitSettings& s) { settings = s; }

int MemEnv::MinutesLeft() { return minutes_left; }

std::optional<std::vector<std::string>> MemEnv::KitInfoLines() {
  // "node" + node + ".dat"
  if (control_file.size() < 9) return std::nullopt;
  return ReadTextLines("info." + control_file.substr(4, control_file.size() - 8));
}

void MemEnv::KitWrite(std::string_view bytes) { output.append(bytes); }

void MemEnv::KitSetColour(int colour) {
  if (colour >= 32 || colour == colour_) return;
  colour_ = colour;
  output += "{" + std::to_string(colour) + "}";
}

void MemEnv::KitClearScreen() { output += "{CLS}"; }

char MemEnv::KitReadKey() {
  if (before_key) before_key(keys_read);
  // Bytes are taken one at a time, so what the script still holds is what
  // no read has reached yet.
  size_t taken = 0;
  while (decoded_.empty() && taken < keys.size()) {
    DecodeKeys(decoder_, std::string_view(keys).substr(taken++, 1), &decoded_);
  }
  keys.erase(0, taken);
  // The end of the script is the pause after which the kit takes a lone
  // ESC or an unfinished character as it is.
  if (decoded_.empty()) FlushKeyDecoder(decoder_, &decoded_);
  if (decoded_.empty()) {
    WriteLocalLine(*this, "Carrier Dropped, returning to BBS.");
    throw ProgramEnd{0};
  }
  const char key = decoded_.front();
  decoded_.erase(0, 1);
  ++keys_read;
  return key;
}

bool MemEnv::KitBurstWaiting() { return decoded_.size() + keys.size() > kBurstKeys; }

void MemEnv::LocalWrite(std::string_view bytes) { local_output.append(bytes); }

void MemEnv::LocalSetColour(int colour) {
  if (colour == local_colour_) return;
  local_colour_ = colour;
  local_output += "{" + std::to_string(colour) + "}";
}

void MemEnv::LocalClearScreen() { local_output += "{CLS}"; }

void MemEnv::LocalGotoXY(int column, int row) {
  local_output += "{XY " + std::to_string(column) + "," + std::to_string(row) + "}";
}

char MemEnv::LocalReadKey() {
  if (local_keys.empty()) throw ProgramEnd{0};
  char key = local_keys.front();
  local_keys.erase(0, 1);
  return key;
}

void MemEnv::SystemLog(const std::string& line) { system_log.push_back(line); }

std::string MemEnv::LocalReadLine(int max_length) {
  if (local_keys.empty()) throw ProgramEnd{0};
  // The kit keeps the same characters of a typed line as its line editor.
  std::string line;
  size_t taken = 0;
  while (taken < local_keys.size() &&
         EditLine(&line, local_keys[taken++], static_cast<size_t>(std::max(max_length, 0))) != LineKey::kEnd) {
  }
  local_keys.erase(0, taken);
  local_output += line + "\r\n";  // the console's own echo
  return line;
}

int64_t MemEnv::NowMillis() { return millis; }

LocalTime MemEnv::Now() { return now; }

void MemEnv::SleepMillis(int ms) {
  ++sleeps;
  millis += ms;
}

void MemEnv::CheckEndWhileWaiting() {
  if (!caller_gone) return;
  caller_gone = false;
  WriteLocalLine(*this, "Carrier Dropped, returning to BBS.");
  throw ProgramEnd{0};
}

int MemEnv::Random(int n) {
  std::uniform_int_distribution<int> dist(0, n - 1);
  return dist(rng_);
}

}  // namespace welk
