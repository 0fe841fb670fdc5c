#pragma once

// Every call the POSIX layer's file system makes to the operating system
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

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <csignal>
#include <cstddef>
#include <tuple>

#include "platform/system_call.h"

namespace crustora::platform::posix {

struct SystemCalls {
  SystemCall<int (*)(const char* path, int flags, mode_t mode)> open;
  SystemCall<int (*)(int descriptor)> close;
  SystemCall<ssize_t (*)(int descriptor, void* buffer, std::size_t count, off_t offset)> pread;
  SystemCall<ssize_t (*)(int descriptor, const void* data, std::size_t count, off_t offset)> pwrite;
  // Before a write: the file-size limit (RLIMIT_FSIZE) it must stay within,
  // and its blocks taken on the disk without changing the file's size
  // (FALLOC_FL_KEEP_SIZE), so that nothing stops it part way.
  SystemCall<int (*)(int resource, struct rlimit* limit)> getrlimit;
  SystemCall<int (*)(int descriptor, int mode, off_t offset, off_t length)> fallocate;
  SystemCall<int (*)(int descriptor, struct stat* entry)> fstat;
  SystemCall<int (*)(const char* path, struct stat* entry)> stat;
  SystemCall<int (*)(const char* path, struct stat* entry)> lstat;
  SystemCall<int (*)(const char* path, mode_t mode)> mkdir;
  SystemCall<int (*)(const char* path)> unlink;
  // Only with RENAME_NOREPLACE: a name moved or given back never replaces
  // another file.
  SystemCall<int (*)(int, const char*, int, const char*, unsigned int)> renameat2;
  SystemCall<int (*)(int from_folder, const char* from, int to_folder, const char* to, int flags)>
      linkat;
  SystemCall<int (*)(int folder, const char* path, int flags)> unlinkat;
  SystemCall<int (*)(int descriptor)> fsync;
  SystemCall<ssize_t (*)(const char* path, const char* name, void* value, std::size_t size)>
      getxattr;
  SystemCall<DIR* (*)(const char* path)> opendir;
  SystemCall<dirent* (*)(DIR* folder)> readdir;
  SystemCall<int (*)(DIR* folder)> closedir;
  SystemCall<ssize_t (*)(const char* path, char* buffer, std::size_t size)> readlink;
  // Only as fcntl(descriptor, F_SETLEASE, type), the lease that tells whether
  // any other descriptor of the file is open, fcntl(descriptor,
  // F_GETLEASE, 0), whether another process has opened it since, and
  // fcntl(descriptor, F_DUPFD_CLOEXEC, 0), the hold on a file the run made.
  SystemCall<int (*)(int descriptor, int command, int argument)> fcntl;
  // Only as fcntl(descriptor, F_OFD_SETLK, &lock): the lock on the first
  // byte of the store's lock file (FileSystem::LockStore).
  SystemCall<int (*)(int descriptor, int command, struct flock* lock)> fcntl_lock;
  SystemCall<ssize_t (*)(int descriptor, const char* name, void* value, std::size_t size)>
      fgetxattr;
  // The kind of file system a file is on: whether its leases see every opener.
  SystemCall<int (*)(int descriptor, struct statfs* file_system)> fstatfs;
  // Only to ignore SIGIO, which a lease being broken sends.
  SystemCall<int (*)(int signal, const struct sigaction* action, struct sigaction* previous)>
      sigaction;

  auto Rows() {
    return std::tie(open, close, pread, pwrite, getrlimit, fallocate, fstat, stat, lstat, mkdir,
                    unlink, renameat2, linkat, unlinkat, fsync, getxattr, opendir, readdir,
                    closedir, readlink, fcntl, fcntl_lock, fgetxattr, fstatfs, sigaction);
  }
};

static_assert(CheckRows<SystemCalls>(), "Rows() must tie every row of SystemCalls");

// The table in use: every row points at the system's own function until a
// test replaces it.
SystemCalls& Sys();

}  // namespace crustora::platform::posix
