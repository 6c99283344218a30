#include "game/exit_write_back.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "store/lock_file.h"
#include "game/bulletins.h"
#include "game/caller_store.h"
#include "game/termination_log.h"

namespace welk {
namespace {

constexpr int kErrHeapOverflow = 203;
constexpr int kErrUnhandled = 217;

}  // namespace

InternalError AsInternalError(const std::exception& failure) {
  int number = kErrUnhandled;
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) number = kErrHeapOverflow;
  if (dynamic_cast<const std::out_of_range*>(&failure) != nullptr ||
      dynamic_cast<const std::length_error*>(&failure) != nullptr) {
    number = kErrRangeCheck;
  }
  try {
    WELK_RAISE(number, failure.what());
  } catch (const InternalError& error) {
    return error;
  }
}

int ExitWriteBack(Game& game, const RunEnd& end) {
  std::vector<InternalError> errors;
  if (end.error) errors.push_back(*end.error);
  const ScopedFinalWaits final_waits;
  // Each record is tried even when an earlier one failed: losing one record
  // is no reason to lose the others.
  auto store = [&](void (*step)(Game&)) {
    try {
      step(game);
    } catch (const InternalError& error) {
      errors.push_back(error);
    } catch (const std::exception& failure) {
      errors.push_back(AsInternalError(failure));
    }
  };
  try {
    store(RecreateCallerConfig);
    store(StoreCallerResident);
    store(StoreCallerHost);
    // What the visit bought, sold, built or won shows on the bulletins.
    if (game.resident_loaded) RefreshBulletins(game);
  } catch (const ProgramEnd&) {
    // A data file that must exist is gone; LockFile has written its notice.
    return errors.empty() ? end.exit_code : 0;
  }
  if (errors.empty()) {
    TerminationLog(game.env, end.exit_code, nullptr);
    return end.exit_code;
  }
  for (const InternalError& error : errors) TerminationLog(game.env, end.exit_code, &error);
  return 0;
}

}  // namespace welk
