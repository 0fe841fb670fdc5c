#pragma once

// The trail of failures: where a technician reads why a run failed, since
// the boxes say only that it did.
//
// Every call the layer makes goes through its table (system_calls.h), which
// notes the call it made last: the row's name and the path it named, or the
// descriptor it was made on (platform/system_call.h). When the layer turns a
// system error into a status (error.h: PosixError, FailureOn and
// NamingFailureOn, the one place it does), it notes that call and its error
// as the failure (NoteFailure). The line is written when the seam's call
// returns that status to the program as a failure
// (platform/trailed_file_system.h, which the product's file system is
// wrapped in): one line to the system log, under the name RemoveSampleData:
//
//   open /shop/DATA/Crustora.CFG: EACCES (Permission denied)
//
// the call, the path (for a call on a descriptor, the file it is open on)
// and the system's error, its name and text. The box that follows, if any,
// comes after the line. The status the caller gets stays what it was. A file
// that is not there (kFileNotFound), or a name taken where a new one was
// asked for (kFileExists), is an answer, not a failure: no line; nor a
// failure the layer goes past, such as a look-up in one letter case before
// the name is found in another.
//
// The line carries nothing else: never a record's bytes nor a field of the
// configuration. The log is written through the table's syslog row
// (SendToLog), which never waits and whose failure changes nothing the
// program does: a line the log cannot take at once is dropped, so that a run
// never stops while it holds the store. No file is written for it.

#include "platform/status.h"
#include "platform/system_call.h"

namespace crustora::platform::posix {

// Notes that the call `made` failed with `error`, which the layer turns
// into `status`: the failure whose line the seam writes if it reports that
// status.
void NoteFailure(const CallMade& made, int error, Status status);

// Sends `line` to the system log's socket at `socket_path` (/dev/log), as a
// syslog daemon reads it from a program, under the name RemoveSampleData
// with the process id, at `priority` of the user facility. Never waits: a
// log whose reader has stalled, with its queue full, takes nothing (-1,
// EAGAIN), and the line is dropped. 0 once the log has it whole; -1 with
// errno otherwise (no socket there: ENOENT, ECONNREFUSED).
int SendToLog(const char* socket_path, int priority, const char* line);

// The trail as the seam settles it (platform/trailed_file_system.h).
struct SeamTrail {
  static void Forget();
  static void Report(Status status);
  static void ReportUnlessMissing();
};

}  // namespace crustora::platform::posix
