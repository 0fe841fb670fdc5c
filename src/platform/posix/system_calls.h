#pragma once

// Every call the POSIX layer makes to the operating system goes through one
// table of function pointers. The product never changes it; a test may point
// an entry at a function of its own, to make any one call fail as the system
// would (an I/O error, no rights, too many open files, an interrupted call)
// at any point of a run, and must put the table back when it is done.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <csignal>
#include <cstddef>

namespace crustora::platform::posix {

struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int descriptor);
  ssize_t (*pread)(int descriptor, void* buffer, std::size_t count, off_t offset);
  ssize_t (*pwrite)(int descriptor, const void* data, std::size_t count, off_t offset);
  int (*fstat)(int descriptor, struct stat* entry);
  int (*stat)(const char* path, struct stat* entry);
  int (*lstat)(const char* path, struct stat* entry);
  int (*mkdir)(const char* path, mode_t mode);
  int (*unlink)(const char* path);
  // Only with RENAME_NOREPLACE: a name moved or given back never replaces
  // another file.
  int (*renameat2)(int, const char*, int, const char*, unsigned int);
  int (*linkat)(int from_folder, const char* from, int to_folder, const char* to, int flags);
  int (*unlinkat)(int folder, const char* path, int flags);
  int (*fsync)(int descriptor);
  ssize_t (*getxattr)(const char* path, const char* name, void* value, std::size_t size);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* folder);
  int (*closedir)(DIR* folder);
  ssize_t (*readlink)(const char* path, char* buffer, std::size_t size);
  // Only as fcntl(descriptor, F_SETLEASE, type), the lease that tells whether
  // any other descriptor of the file is open, and fcntl(descriptor,
  // F_GETLEASE, 0), whether another process has opened it since.
  int (*fcntl)(int descriptor, int command, int argument);
  ssize_t (*fgetxattr)(int descriptor, const char* name, void* value, std::size_t size);
  // The kind of file system a file is on: whether its leases see every opener.
  int (*fstatfs)(int descriptor, struct statfs* file_system);
  // Only to ignore SIGIO, which a lease being broken sends.
  int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* previous);
};

// The table in use.
SystemCalls& Sys();

// The table as the system provides it.
const SystemCalls& RealSystemCalls();

}  // namespace crustora::platform::posix
