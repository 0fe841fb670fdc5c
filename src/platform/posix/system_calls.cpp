#include "platform/posix/system_calls.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/posix/trail.h"

namespace crustora::platform::posix {

namespace {

// open() takes its mode as a variadic argument; the table wants a plain one.
int OpenWithMode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// fcntl() too takes its argument as a variadic one.
int FcntlWithArgument(int descriptor, int command, int argument) {
  return ::fcntl(descriptor, command, argument);
}

// The system log, written without syslog(), which waits while the log's
// reader is stalled: one line sent that never waits (trail.h).
int WriteToLog(int priority, const char* line) { return SendToLog("/dev/log", priority, line); }

// getrlimit() takes its resource as an enumeration of glibc's own.
int GetrlimitOfResource(int resource, struct rlimit* limit) {
  return ::getrlimit(static_cast<__rlimit_resource_t>(resource), limit);
}

// And as the lock on a record, the same call with a pointer.
int FcntlWithLock(int descriptor, int command, struct flock* lock) {
  return ::fcntl(descriptor, command, lock);
}

}  // namespace

SystemCalls& Sys() {
  static SystemCalls table{CRUSTORA_SYSTEM_CALL_ROWS(CRUSTORA_POSIX_SYSTEM_CALLS)};
  return table;
}

}  // namespace crustora::platform::posix
