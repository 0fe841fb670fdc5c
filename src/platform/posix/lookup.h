#pragma once

// How the POSIX layer reaches an entry, for opening, creating and deleting
// alike: never through a symbolic link, by its name in any letter case, and
// with read-only as Wine and Samba keep it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/posix/dos_attributes.h"
#include "platform/posix/error.h"
#include "platform/posix/folder_listings.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_calls.h"
#include "platform/status.h"

namespace crustora::platform::posix {

inline constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Read-only as Wine shows it (no write permission bit) or as Samba keeps it
// (the attribute in user.DOSATTRIB, with the mode left writable).
inline bool ReadOnly(const struct stat& entry, std::uint32_t attributes = 0) {
  return (entry.st_mode & kAnyWrite) == 0 || (attributes & kDosReadOnly) != 0;
}

// Never through a symbolic link in the last component (O_NOFOLLOW): such an
// entry is a file this layer may not open (ELOOP, kPermissionDenied).
inline int OpenNoFollow(const std::string& path, int flags, mode_t mode = 0) {
  return RetryInterrupted(
      [&] { return Sys().open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode); });
}

// How long an open waits for another program's lease, at most: a program
// that holds one (Samba's kernel oplocks, an NFS server's delegation) is
// asked to give it up by the open itself, and one that is slow to do so
// would otherwise hold the run for the system's lease-break time (45 s by
// default). Tried kLeaseTries times, a pause of kLeasePauseNs between tries.
inline constexpr int kLeaseTries = 30;
inline constexpr long kLeasePauseNs = 100'000'000;

// As OpenNoFollow, never held up by a lease (O_NONBLOCK: an open that one
// holds up fails at once with EWOULDBLOCK, and starts the lease's break):
// tried again after a pause while another program gives its lease up, and
// past the bound the open fails with EWOULDBLOCK, a file that is held. On a
// regular file O_NONBLOCK changes nothing else; O_NOCTTY, as a device never
// becomes the run's terminal.
inline int OpenPastLeases(const std::string& path, int flags, mode_t mode = 0) {
  for (int tries = 1;; ++tries) {
    const int descriptor = OpenNoFollow(path, flags | O_NONBLOCK | O_NOCTTY, mode);
    if (descriptor >= 0 || errno != EWOULDBLOCK || tries == kLeaseTries) {
      return descriptor;
    }
    const struct timespec pause { 0, kLeasePauseNs };
    (void)Sys().nanosleep(&pause, nullptr);  // cut short by a signal: tried sooner
    errno = EWOULDBLOCK;
  }
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) {
      (void)Sys().close(descriptor_);
    }
  }
  int get() const { return descriptor_; }
  // Closes the one held, and holds `descriptor`.
  void Reset(int descriptor) {
    if (descriptor_ >= 0) {
      (void)Sys().close(descriptor_);
    }
    descriptor_ = descriptor;
  }
  // Hands the descriptor over; it is no longer closed here.
  int Release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
  }

 private:
  int descriptor_;
};

// How a move that never replaces ended.
enum class Move {
  kMoved,   // the entry has its new name
  kTaken,   // an entry has the new name: both stay as they were
  kFailed,  // the call failed otherwise; `error` says why
};

// Moves `from` to `to` in one step, only while no entry has the name `to`
// (renameat2 with RENAME_NOREPLACE). The one move of this layer that never
// replaces: every name it gives or gives back goes through it.
inline Move MoveWithoutReplacing(const std::string& from, const std::string& to, int& error) {
  error = 0;
  if (Sys().renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Move::kMoved;
  }
  error = errno;
  return error == EEXIST ? Move::kTaken : Move::kFailed;
}

// Runs `attempt` on the name as spelled; only when that name is missing is
// its folder searched for the name in another letter case, and `attempt` run
// again there. A file found as spelled so costs one call, not a lookup of the
// name and then the call itself. `target` receives the path used. The status
// says why it failed: kFileNotFound only when the folder was searched and
// holds no entry of that name in any spelling.
template <typename Attempt>
Status TryAnyCase(FolderListings& listings, const std::string& path, std::string& target,
                  Attempt attempt) {
  target = path;
  if (attempt(target)) {
    return Status::kOk;
  }
  if (errno != ENOENT) {
    return PosixError(errno);
  }
  const Status search = listings.FindOtherSpelling(path, target);
  if (!Ok(search)) {
    // Not found: where the name would be made, in its folder as found.
    if (search != Status::kFileNotFound || target.empty()) {
      target = path;
    }
    return search;
  }
  if (attempt(target)) {
    return Status::kOk;
  }
  // The folder has just listed the entry: that it is gone is not
  // established, and is no "not found" that could lead to a new file.
  return errno == ENOENT ? Status::kOther : PosixError(errno);
}

}  // namespace crustora::platform::posix
