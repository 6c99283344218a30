// MemEnv: an in-memory, scripted Env for tests and benchmarks.
//
// The caller's keys come from a script of the bytes a terminal would send,
// decoded as the real kit decodes them (key_input.h: CR LF is one Enter, an
// arrow key's sequence is no key, UTF-8 becomes CP437); the text sent to the caller is kept
// as a transcript in which colour changes show as "{n}" (n the PC colour) and
// a clear screen as "{CLS}". The local console has its own key script and
// transcript (cursor moves show as "{XY c,r}"). The clock is simulated: sleeps
// only advance it, so a whole visit runs with no real waiting. Random draws
// come from a fixed seed. When the key script is used up, the next read is a
// carrier loss: the local line "Carrier Dropped, returning to BBS." and
// ProgramEnd{0}, as the real kit does at the end of input.
#ifndef WELKMORE_HELPERS_MEMENV_MEMENV_H_
#define WELKMORE_HELPERS_MEMENV_MEMENV_H_

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "kit/env.h"
#include "kit/key_input.h"

namespace welk {

class MemEnv : public Env {
 public:
  explicit MemEnv(std::string keys = {}, uint32_t seed = 1);

  // ---- Script and observations (tests read and write these freely) ----
  std::string keys;            // caller bytes still to come
  std::string local_keys;      // local keyboard keys and lines still to come
  std::string output;          // what the caller was sent
  std::string local_output;    // what the local console was sent
  std::vector<std::string> system_log;  // the lines given to the system log
  std::string control_file;    // as passed to KitStart ("" before)
  KitSettings settings;        // as last applied
  int minutes_left = 60;
  LocalTime now{2026, 12, 22, 12, 0, 0};
  int64_t millis = 1000000;    // the simulated monotonic clock
  int sleeps = 0;              // SleepMillis calls so far
  int keys_read = 0;           // KitReadKey calls that returned a key
  // Called before each caller key is taken from the script, with the number
  // of keys read so far; a test can change files "on another node" here.
  std::function<void(int)> before_key;
  // Set: the next lock wait's check ends the run as a lost carrier does.
  bool caller_gone = false;

  // The caller transcript with the colour and clear markers removed.
  std::string PlainOutput() const;
  // The local transcript with the colour, clear and cursor markers removed.
  std::string PlainLocalOutput() const;

  // ---- Env ----
  void KitStart(const std::string& control_file) override;
  void ApplyKitSettings(const KitSettings& settings) override;
  int MinutesLeft() override;
  // Reads "info." + the node of the control file when asked: the tests
  // write it (or delete it) before the visit.
  std::optional<std::vector<std::string>> KitInfoLines() override;
  void KitWrite(std::string_view bytes) override;
  void KitSetColour(int colour) override;
  void KitClearScreen() override;
  char KitReadKey() override;
  // The script's bytes still to come count as keys here.
  bool KitBurstWaiting() override;
  void LocalWrite(std::string_view bytes) override;
  void LocalSetColour(int colour) override;
  void LocalClearScreen() override;
  void LocalGotoXY(int column, int row) override;
  char LocalReadKey() override;
  std::string LocalReadLine(int max_length) override;
  void SystemLog(const std::string& line) override;
  int64_t NowMillis() override;
  LocalTime Now() override;
  void SleepMillis(int millis) override;
  void CheckEndWhileWaiting() override;
  int Random(int n) override;

 private:
  KeyDecoder decoder_;
  std::string decoded_;  // keys decoded from the script, not yet read
  int colour_ = 7;
  int local_colour_ = 7;
  std::mt19937 rng_;
};

}  // namespace welk

#endif  // WELKMORE_HELPERS_MEMENV_MEMENV_H_
