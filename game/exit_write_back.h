// The end of every run after the drop file was read: the caller's records
// go back to disk, then the termination log.
#ifndef WELKMORE_GAME_EXIT_WRITE_BACK_H_
#define WELKMORE_GAME_EXIT_WRITE_BACK_H_

#include <optional>

#include "store/errors.h"
#include "game/game.h"

namespace welk {

// How the run ended: the exit code of its ProgramEnd and, after an internal
// error, that error.
struct RunEnd {
  int exit_code = 0;
  std::optional<InternalError> error;
};

// Writes back, each only when loaded and changed in this run and each merged
// with what other nodes stored meanwhile (caller_store.h): welkmo.dat
// (recreated, host_dir := the current directory), the caller's resident
// record, the caller's LORD record; then the termination log. A record the
// run did not change is not written, its file not even locked, so a visit
// that changed nothing writes nothing back. A data file found missing here ends the
// write-back after its notice, without a log entry. An internal error during
// the write-back does not stop the remaining steps and is logged after the
// run's own. Returns the process exit code: 0 once any internal error was
// handled, the run's exit code otherwise.
int ExitWriteBack(Game& game, const RunEnd& end);

// The error an exception other than InternalError stands for: 203 for lack
// of memory, 201 for a failed range check, 217 for any other.
InternalError AsInternalError(const std::exception& failure);

}  // namespace welk

#endif  // WELKMORE_GAME_EXIT_WRITE_BACK_H_
