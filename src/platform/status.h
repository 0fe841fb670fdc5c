#pragma once

namespace crustora::platform {

// The outcome of one file-system operation. A failure never ends the process
// and never shows a message: the caller decides whether to look at it.
enum class Status {
  kOk,
  kClosed,       // a call on a file after its Close
  kBadFileName,  // empty name, or a name holding '*' or '?'
  // No room for a write or a name: the disk, its folder or the user's quota
  // is full (ENOSPC, EDQUOT; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL), the
  // write would take the file past the process's limit on file size (EFBIG,
  // under `ulimit -f`), or a write wrote less than it was given.
  kDiskFull,
  kFileNotFound,
  kPathNotFound,
  // Refused by the file itself, or no rights to it: access refused, a
  // sharing conflict, a read-only, hidden or system file, a folder, a file
  // held open.
  kPermissionDenied,
  kFileExists,  // a new file or name asked for where an entry has that name
  kInUse,       // the store is locked by another run (FileSystem::LockStore)
  kOutOfMemory,
  kOther,         // device not ready, media error, folder already exists, and the rest
  kOutOfHandles,  // no descriptor or handle left to the process or the system
  // The whole medium or file system takes no change (EROFS;
  // ERROR_WRITE_PROTECT): no refusal of any one file.
  kReadOnlyMedium,
};

constexpr bool Ok(Status s) { return s == Status::kOk; }

// Whether the program takes `s` as an answer rather than a failure: done, a
// file that is not there, a name taken where a new one was asked for, the
// store held by another run. An answer leaves no line in the trail.
constexpr bool IsAnswer(Status s) {
  return s == Status::kOk || s == Status::kFileNotFound || s == Status::kFileExists ||
         s == Status::kInUse;
}

}  // namespace crustora::platform
