#pragma once

// The trail of failures: where a technician reads why a run failed, since
// the boxes say only that it did.
//
// Every call the layer makes goes through its table (system_calls.h), which
// notes the call it made last: the row's name and the path it named, or the
// handle it was made on (platform/system_call.h). When the layer turns a
// Windows error into a failure for its caller (error.h: Failure and
// LastError, the one place it does), it notes that call and its error as the
// failure (NoteFailure). The line is written when the seam's call returns
// that status to the program as a failure (platform/trailed_file_system.h,
// which the product's file system is wrapped in), to two places: to the
// Application event log, as an error event of the source RemoveSampleData,
// which Event Viewer shows after the fact (a source no installer registered
// still shows its text), and to the debug output (OutputDebugStringW), which
// DebugView and a debugger show while the program runs:
//
//   CreateFileW C:\SHOP\DATA\Crustora.CFG: error 5 (Access is denied.)
//
// the call, the path (for a call on a handle, the file it is open on), the
// system's error code and its text (FormatMessageW), with control
// characters escaped; the debug output's line begins "RemoveSampleData: ".
// The box that follows, if any, comes after the line. The status the caller
// gets stays what it was. A file that is not there (kFileNotFound), or a
// name taken where a new one was asked for (kFileExists), is an answer, not
// a failure: no line; nor a failure the layer goes past.
//
// The line carries nothing else: never a record's bytes nor a field of the
// configuration. It is written through the table, and a call of it that
// fails changes nothing the program does; no file is written for it.
// Under Wine, ReportEventW writes an error event's text to its eventlog
// debug channel (WINEDEBUG=+eventlog).

#include "platform/status.h"
#include "platform/system_call.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

// Notes that the call `made` failed with `error`, which the layer turns
// into `status`: the failure whose line the seam writes if it reports that
// status.
void NoteFailure(const CallMade& made, DWORD error, Status status);

// The trail as the seam settles it (platform/trailed_file_system.h).
struct SeamTrail {
  static void Forget();
  static void Report(Status status);
  static void ReportUnlessMissing();
};

}  // namespace crustora::platform::win32
