// The entry "ERROR.LOG" gets when a run ends on an internal error or is
// stopped from outside.
//
// After an internal error the entry names the error number, its class and
// text with the file and operation it concerns (ErrorDescription), and the
// location it arose at, on the local console and in the file.
// After a non-zero exit code without an internal error (only the outside
// stop, 255) it names the reason. A normal end (exit code 0) writes nothing.
// The file lies in the current directory, lines end CR LF; entries are
// always added at its end (ERROR.LOG of any case), never replacing it. A
// log that cannot be written (its share gone) gets the entry in the
// system's log instead (Env::SystemLog: syslog, the event log) as one line
// naming the log's failure, with a line on the console that says so.
#ifndef WELKMORE_GAME_TERMINATION_LOG_H_
#define WELKMORE_GAME_TERMINATION_LOG_H_

#include <string>
#include <vector>

#include "kit/env.h"
#include "store/errors.h"

namespace welk {

inline constexpr char kTerminationLogName[] = "ERROR.LOG";
inline constexpr char kLogGenerator[] = "LORD Welkmore v2.00";

// "Normal Termination" ... by exit code; any other code in decimal.
std::string TerminationReason(int exit_code);
// "MM-DD-YYYY HH:MM:SS".
std::string LogDate(const LocalTime& time);

// Writes the entry for an end with `exit_code` and, when not null, the
// internal error that caused it.
void TerminationLog(Env& env, int exit_code, const InternalError* error);

// Shows `lines` on the local console and adds them to the log as one dated
// entry, for a failure the run lives through (a day change left to the next
// visit, a mail that could not be written). A log that cannot be opened
// gets the entry in the system's log as above.
void LogNotice(Env& env, const std::vector<std::string>& lines);

// Tells the caller in one line that an error ends the visit (after an
// internal error or a missing data file, so the caller is not left at a
// blank screen). A caller already gone is no error.
void TellCallerOfError(Env& env);

}  // namespace welk

#endif  // WELKMORE_GAME_TERMINATION_LOG_H_
