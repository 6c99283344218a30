// StoreEnv: the little the store needs from outside its files.
//
// A lock wait keeps time and sleeps between its polls, asks between them
// whether the run is to end, and a data file that must exist and does not
// is named on the sysop's console before the program ends. The store asks
// for exactly that and no more, so it sits under the door kit: the kit's
// Env (kit/env.h) is a StoreEnv, and so is the tests' scripted one.
//
// Guarantees every implementation gives: those of Env (kit/env.h); an end
// the implementation decides is reported by throwing ProgramEnd.
#ifndef WELKMORE_STORE_STORE_ENV_H_
#define WELKMORE_STORE_STORE_ENV_H_

#include <cstdint>
#include <string_view>

namespace welk {

// Thrown by any operation (and by the game itself) to end the program in
// an orderly way: the top level catches it, runs the exit write-back and
// exits with `exit_code`. Every end the system decides uses 0; an outside stop
// (a break key on the local console) uses 255.
struct ProgramEnd {
  int exit_code = 0;
};

class StoreEnv {
 public:
  virtual ~StoreEnv() = default;

  // Writes `bytes` to the local console only.
  virtual void LocalWrite(std::string_view bytes) = 0;

  // Milliseconds on a clock that never goes backwards.
  virtual int64_t NowMillis() = 0;

  // Sends the output still pending and waits `millis` milliseconds. The
  // scripted terminal only advances its clock. A sleep never ends the run (it
  // is the wait between lock polls): a stop that comes meanwhile is reported
  // by the next KitWrite, KitReadKey or CheckEndWhileWaiting.
  virtual void SleepMillis(int millis) = 0;

  // Called between the polls of a wait for another node's lock, where no
  // sequence of writes has begun: throws ProgramEnd, after the kit's own
  // line, when the run is to end now (a stop signal, the caller gone or the
  // end of input with no typed key left to read, the caller's time used up).
  // Keys typed meanwhile are kept for the next read. Does nothing once an end
  // has been reported; the default, for an Env without stops, does nothing
  // at all.
  virtual void CheckEndWhileWaiting() {}
};

}  // namespace welk

#endif  // WELKMORE_STORE_STORE_ENV_H_
