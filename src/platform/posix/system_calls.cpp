#include "platform/posix/system_calls.h"

#include <fcntl.h>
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

}  // namespace

const SystemCalls& RealSystemCalls() {
  static const SystemCalls kReal{
      .open = OpenWithMode,
      .close = ::close,
      .pread = ::pread,
      .pwrite = ::pwrite,
      .fstat = ::fstat,
      .stat = ::stat,
      .lstat = ::lstat,
      .mkdir = ::mkdir,
      .unlink = ::unlink,
      .renameat2 = ::renameat2,
      .linkat = ::linkat,
      .unlinkat = ::unlinkat,
      .fsync = ::fsync,
      .getxattr = ::getxattr,
      .opendir = ::opendir,
      .readdir = ::readdir,
      .closedir = ::closedir,
      .readlink = ::readlink,
      .fcntl = FcntlWithArgument,
      .fgetxattr = ::fgetxattr,
      .fstatfs = ::fstatfs,
      .sigaction = ::sigaction,
  };
  return kReal;
}

SystemCalls& Sys() {
  static SystemCalls table = RealSystemCalls();
  return table;
}

}  // namespace crustora::platform::posix
