#pragma once

// The trail of failures: where a technician reads why a run failed, since
// the boxes say only that it did.
//
// Every call the layer makes goes through its table (system_calls.h), which
// notes the call it made last: the row's name and the path it named, or the
// descriptor it was made on (platform/system_call.h). When the layer turns a
// system error into a failure for its caller (error.h: PosixError, FailureOn
// and NamingFailureOn, the one place it does), it writes at that moment one
// line to the system log, under the name RemoveSampleData:
//
//   open /shop/DATA/Crustora.CFG: EACCES (Permission denied)
//
// the call, the path (for a call on a descriptor, the file it is open on)
// and the system's error, its name and text. The box that follows, if any,
// comes after the line. The status the caller gets stays what it was. A file
// that is not there (kFileNotFound), or a name taken where a new one was
// asked for (kFileExists), is an answer, not a failure: no line.
//
// The line carries nothing else: never a record's bytes nor a field of the
// configuration. The log is written through the table's syslog row, whose
// failure changes nothing the program does; no file is written for it.

namespace crustora::platform::posix {

// Writes the line of the call noted last, which failed with `error`.
void TrailFailure(int error);

}  // namespace crustora::platform::posix
