#pragma once

namespace crustora::platform {

// The outcome of one file-system operation. A failure never ends the process
// and never shows a message: the caller decides whether to look at it.
enum class Status {
  kOk,
  kClosed,       // a call on a file after its Close
  kBadFileName,  // empty name, or a name holding '*' or '?'
  // No room for a write: the disk or the user's quota is full (ENOSPC,
  // EDQUOT; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL), the write would take
  // the file past the process's limit on file size (EFBIG, under
  // `ulimit -f`), or a write wrote less than it was given.
  kDiskFull,
  kFileNotFound,
  kPathNotFound,
  kPermissionDenied,  // access refused, sharing conflict, read-only file or medium
  kFileExists,        // a new file or name asked for where an entry has that name
  kInUse,             // the store is locked by another run (FileSystem::LockStore)
  kOutOfMemory,
  kOther,         // device not ready, media error, folder already exists, and the rest
  kOutOfHandles,  // no descriptor or handle left to the process or the system
};

constexpr bool Ok(Status s) { return s == Status::kOk; }

// A failure of the run itself rather than of the file it asked about: the
// process or the system had no memory or no handle left for the call, so
// nothing was decided about the file.
constexpr bool ShortOfResources(Status s) {
  return s == Status::kOutOfMemory || s == Status::kOutOfHandles;
}

}  // namespace crustora::platform
