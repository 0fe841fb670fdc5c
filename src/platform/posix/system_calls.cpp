#include "platform/posix/system_calls.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace crustora::platform::posix {

namespace {

// open() takes its mode as a variadic argument; the table wants a plain one.
int OpenWithMode(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// fcntl() too takes its argument as a variadic one.
int FcntlWithArgument(int descriptor, int command, int argument) {
  return ::fcntl(descriptor, command, argument);
}

// getrlimit() takes its resource as an enumeration of glibc's own.
int GetrlimitOfResource(int resource, struct rlimit* limit) {
  return ::getrlimit(static_cast<__rlimit_resource_t>(resource), limit);
}

// And as the lock on a record, the same call with a pointer.
int FcntlWithLock(int descriptor, int command, struct flock* lock) {
  return ::fcntl(descriptor, command, lock);
}

}  // namespace

// A row named as its field, calling the system's `function`.
#define CRUSTORA_ROW(field, function) .field = {#field, function, function}

SystemCalls& Sys() {
  static SystemCalls table{
      CRUSTORA_ROW(open, OpenWithMode),
      CRUSTORA_ROW(close, ::close),
      CRUSTORA_ROW(pread, ::pread),
      CRUSTORA_ROW(pwrite, ::pwrite),
      CRUSTORA_ROW(getrlimit, GetrlimitOfResource),
      CRUSTORA_ROW(fallocate, ::fallocate),
      CRUSTORA_ROW(fstat, ::fstat),
      CRUSTORA_ROW(stat, ::stat),
      CRUSTORA_ROW(lstat, ::lstat),
      CRUSTORA_ROW(mkdir, ::mkdir),
      CRUSTORA_ROW(unlink, ::unlink),
      CRUSTORA_ROW(renameat2, ::renameat2),
      CRUSTORA_ROW(linkat, ::linkat),
      CRUSTORA_ROW(unlinkat, ::unlinkat),
      CRUSTORA_ROW(fsync, ::fsync),
      CRUSTORA_ROW(getxattr, ::getxattr),
      CRUSTORA_ROW(opendir, ::opendir),
      CRUSTORA_ROW(readdir, ::readdir),
      CRUSTORA_ROW(closedir, ::closedir),
      CRUSTORA_ROW(readlink, ::readlink),
      CRUSTORA_ROW(fcntl, FcntlWithArgument),
      CRUSTORA_ROW(fcntl_lock, FcntlWithLock),
      CRUSTORA_ROW(fgetxattr, ::fgetxattr),
      CRUSTORA_ROW(fstatfs, ::fstatfs),
      CRUSTORA_ROW(sigaction, ::sigaction),
  };
  return table;
}

#undef CRUSTORA_ROW

}  // namespace crustora::platform::posix
