#pragma once

// Every call the POSIX layer's file system makes to the operating system,
// and the line of a failure's trail it writes to the system log (trail.h),
// goes through one table of rows (platform/system_call.h), each named as its
// field. The product never changes it; a test may point a row at a function
// of its own, to make any one call fail as the system would (an I/O error, no
// rights, too many open files, an interrupted call) at any point of a run,
// and must put the row back when it is done.
//
// Left out, and called directly:
//   - read and write of the message boxes on the terminal
//     (terminal_boxes.cpp): not file-system calls; a failed read is the end
//     of the input, which is No, so nothing is deleted on its account, and a
//     failed write leaves the answer as it is. Tests replace the boxes whole,
//     behind the platform seam.
//   - tzset, clock_gettime and localtime_r of the clock (clock.cpp): tests
//     replace the clock whole, behind the platform seam.
//   - socket, connect, send and close of the system log's socket, and the
//     time of the line (trail.cpp: SendToLog), inside the syslog row: the
//     row is the call a test replaces.

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <string_view>
#include <tuple>

#include "platform/system_call.h"

namespace crustora::platform::posix {

// The rows, one a line: the row's name (its field, and the name a test
// replaces it by), the system's function it calls, and the call's type. A
// new call is one line here and one in the harness's list of its errors
// (tests/support/posix/system_call_faults.cpp); the table and its rows are
// made from this list (platform/system_call.h), so no row can be left out of
// either.
#define CRUSTORA_POSIX_SYSTEM_CALLS(ROW)                                                          \
  ROW(open, OpenWithMode, int (*)(const char* path, int flags, mode_t mode))                      \
  ROW(close, ::close, int (*)(int descriptor))                                                    \
  ROW(pread, ::pread, ssize_t (*)(int descriptor, void* buffer, std::size_t count, off_t offset)) \
  ROW(pwrite, ::pwrite,                                                                           \
      ssize_t (*)(int descriptor, const void* data, std::size_t count, off_t offset))             \
  /* Before a write: the file-size limit (RLIMIT_FSIZE) it must stay within,                      \
     and its blocks taken on the disk without changing the file's size                            \
     (FALLOC_FL_KEEP_SIZE), so that nothing stops it part way. */                                 \
  ROW(getrlimit, GetrlimitOfResource, int (*)(int resource, struct rlimit* limit))                \
  ROW(fallocate, ::fallocate, int (*)(int descriptor, int mode, off_t offset, off_t length))      \
  ROW(fstat, ::fstat, int (*)(int descriptor, struct stat* entry))                                \
  ROW(stat, ::stat, int (*)(const char* path, struct stat* entry))                                \
  ROW(lstat, ::lstat, int (*)(const char* path, struct stat* entry))                              \
  ROW(mkdir, ::mkdir, int (*)(const char* path, mode_t mode))                                     \
  ROW(unlink, ::unlink, int (*)(const char* path))                                                \
  /* Only with RENAME_NOREPLACE: a name moved or given back never replaces                        \
     another file. */                                                                             \
  ROW(renameat2, ::renameat2, int (*)(int, const char*, int, const char*, unsigned int))          \
  ROW(linkat, ::linkat,                                                                           \
      int (*)(int from_folder, const char* from, int to_folder, const char* to, int flags))       \
  ROW(unlinkat, ::unlinkat, int (*)(int folder, const char* path, int flags))                     \
  ROW(fsync, ::fsync, int (*)(int descriptor))                                                    \
  ROW(getxattr, ::getxattr,                                                                       \
      ssize_t (*)(const char* path, const char* name, void* value, std::size_t size))             \
  ROW(opendir, ::opendir, DIR* (*)(const char* path))                                             \
  ROW(readdir, ::readdir, dirent* (*)(DIR * folder))                                              \
  ROW(closedir, ::closedir, int (*)(DIR * folder))                                                \
  ROW(readlink, ::readlink, ssize_t (*)(const char* path, char* buffer, std::size_t size))        \
  /* Only as fcntl(descriptor, F_SETLEASE, type), the lease that tells                            \
     whether any other descriptor of the file is open,                                            \
     fcntl(descriptor, F_GETLEASE, 0), whether another process has opened                         \
     it since, and fcntl(descriptor, F_DUPFD_CLOEXEC, 0), the hold on a                           \
     file the run made. */                                                                        \
  ROW(fcntl, FcntlWithArgument, int (*)(int descriptor, int command, int argument))               \
  /* Only as fcntl(descriptor, F_OFD_SETLK, &lock): the lock on the first                         \
     byte of the store's lock file (FileSystem::LockStore). */                                    \
  ROW(fcntl_lock, FcntlWithLock, int (*)(int descriptor, int command, struct flock* lock))        \
  ROW(fgetxattr, ::fgetxattr,                                                                     \
      ssize_t (*)(int descriptor, const char* name, void* value, std::size_t size))               \
  /* The kind of file system a file is on: whether its leases see every                           \
     opener. */                                                                                   \
  ROW(fstatfs, ::fstatfs, int (*)(int descriptor, struct statfs* file_system))                    \
  /* Only to ignore SIGIO, which a lease being broken sends. */                                   \
  ROW(sigaction, ::sigaction,                                                                     \
      int (*)(int signal, const struct sigaction* action, struct sigaction* previous))            \
  /* Only as the pause between two tries of an open that another program's                        \
     lease holds up (lookup.h: OpenPastLeases). */                                                \
  ROW(nanosleep, ::nanosleep, int (*)(const struct timespec* pause, struct timespec* left))       \
  /* One line to the system log, the trail of a failure (trail.h), never                          \
     waiting; its result is never looked at. */                                                   \
  ROW(syslog, WriteToLog, int (*)(int priority, const char* line))

CRUSTORA_SYSTEM_CALL_TABLE(CRUSTORA_POSIX_SYSTEM_CALLS);

// The table in use: every row points at the system's own function until a
// test replaces it.
SystemCalls& Sys();

}  // namespace crustora::platform::posix
