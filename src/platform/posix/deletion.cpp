// The deletion of a file, decided on the file itself: the checks on one open
// descriptor, the lease that tells whether another process holds it open,
// the private name it is moved to while its name is removed, and the next
// start's finishing of what a run cut short left under such a name.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_name.h"
#include "platform/posix/dos_attributes.h"
#include "platform/posix/error.h"
#include "platform/posix/file_system.h"
#include "platform/posix/lookup.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

namespace {

// A descriptor for a deletion's checks and its lease. O_RDONLY: a write lease
// is refused on a descriptor open for writing. O_NONBLOCK: a lease another
// process holds fails the open at once (EWOULDBLOCK) rather than wait for it
// to be broken.
int OpenForDeletion(const std::string& path) {
  return OpenNoFollow(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

// What a failed open for a deletion means: a lease another process holds
// (EWOULDBLOCK) is a file held open, which stays; anything else is the
// failure itself (no descriptor left to the run is not the file's doing).
Status OpenFailure(int error) {
  return error == EWOULDBLOCK ? Status::kPermissionDenied : PosixError(error);
}

// File systems whose leases see the openers of this machine alone, or of
// this kernel's view alone: the network file systems (other machines'
// opens), FUSE (a bindfs or sshfs view, whose lease never sees the opens
// through the folder behind it), overlayfs (a lease on the merged file never
// sees an open through the upper folder) and the cluster file systems.
constexpr std::array<decltype(statfs::f_type), 12> kPartialLeaseFileSystems{
    FUSE_SUPER_MAGIC, NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC,       CIFS_SUPER_MAGIC,
    SMB2_SUPER_MAGIC, V9FS_MAGIC,       CEPH_SUPER_MAGIC,      AFS_SUPER_MAGIC,
    AFS_FS_MAGIC,     CODA_SUPER_MAGIC, OVERLAYFS_SUPER_MAGIC,
    0x01161970,  // GFS2
};

constexpr std::string_view kPrivateSuffix = ".removing";

// The name a file is moved to while its deletion is decided: in its own
// folder (a rename never leaves the file system), hidden from Samba's and
// Wine's listings by its dot, and known by the number in it, the inode of
// the file itself. Any program may have made an entry of that name: the
// number is then written with `zeros` leading zeros, the same number in
// another name, so that no such entry keeps a file from its deletion.
std::string PrivateName(const std::string& target, ino_t inode, std::size_t zeros) {
  return FolderOf(target) + "." + std::string(NameOf(target)) + "." + std::string(zeros, '0') +
         std::to_string(inode) + std::string(kPrivateSuffix);
}

// The parts of a private name ".<name>.<digits>.removing": false for any
// other name. Whether the digits are the entry's inode is for its lstat.
bool SplitPrivateName(std::string_view entry, std::string_view& name, std::string_view& digits) {
  if (entry.size() <= kPrivateSuffix.size() + 1 || entry.front() != '.' ||
      !entry.ends_with(kPrivateSuffix)) {
    return false;
  }
  entry.remove_prefix(1);
  entry.remove_suffix(kPrivateSuffix.size());
  const std::size_t dot = entry.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == entry.size()) {
    return false;
  }
  name = entry.substr(0, dot);
  digits = entry.substr(dot + 1);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         !IsBadFileName(name);
}

// Whether the digits of a private name are the number `inode`, leading
// zeros and all.
bool NumberIs(std::string_view digits, ino_t inode) {
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  return digits == std::to_string(inode);
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Whether the write lease on `descriptor` still holds: another process's
// open of the file has begun to break it (kPermissionDenied) or not. A link
// (no descriptor) is open to no one.
Status LeaseStillHeld(int descriptor) {
  if (descriptor < 0) {
    return Status::kOk;
  }
  const int lease = Sys().fcntl(descriptor, F_GETLEASE, 0);
  if (lease == F_WRLCK) {
    return Status::kOk;
  }
  return lease < 0 ? PosixError(errno) : Status::kPermissionDenied;
}

// Removes the private name while it still holds `entry`, the file open on
// `descriptor`, and the lease on it still holds: a name another program has
// meanwhile given to its own file is never removed, and a file another
// program has begun to open is not taken from under it.
Status UnlinkWhileOurs(int descriptor, const struct stat& entry, const std::string& private_name) {
  struct stat now {};
  if (Sys().lstat(private_name.c_str(), &now) != 0) {
    return PosixError(errno);
  }
  if (!SameFile(now, entry)) {
    return Status::kPermissionDenied;
  }
  if (const Status held = LeaseStillHeld(descriptor); !Ok(held)) {
    return held;
  }
  return Sys().unlink(private_name.c_str()) == 0 ? Status::kOk : PosixError(errno);
}

// Moves `target` to a private name of the file `inode`, never over another
// entry: the first of its private names that is free. `private_name`
// receives it. The name stays as it was on any failure.
Status MoveAside(const std::string& target, ino_t inode, std::string& private_name) {
  for (std::size_t zeros = 0;; ++zeros) {
    private_name = PrivateName(target, inode, zeros);
    if (NameOf(private_name).size() > NAME_MAX) {
      return Status::kPermissionDenied;  // every private name of the file is taken
    }
    int error = 0;
    switch (MoveWithoutReplacing(target, private_name, error)) {
      case Move::kMoved:
        return Status::kOk;
      case Move::kTaken:
        continue;
      case Move::kFailed:
        return FailureOn(target, error);
    }
  }
}

}  // namespace

Status PosixFileSystem::IgnoreLeaseBreaks() {
  if (lease_breaks_ignored_) {
    return Status::kOk;
  }
  // When another process opens a file this one holds a lease on, the system
  // sends SIGIO, whose default action ends the process. The break is noticed
  // by asking for the lease instead (F_GETLEASE).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;  // NOLINT(cppcoreguidelines-pro-type-union-access)
  (void)sigemptyset(&ignore.sa_mask);
  if (Sys().sigaction(SIGIO, &ignore, nullptr) != 0) {
    return PosixError(errno);
  }
  lease_breaks_ignored_ = true;
  return Status::kOk;
}

Status PosixFileSystem::LeasesSeeEveryOpener(int descriptor, dev_t device, bool& sees) {
  sees = false;
  if (const auto known = leases_see_every_opener_.find(device);
      known != leases_see_every_opener_.end()) {
    sees = known->second;
    return Status::kOk;
  }
  struct statfs file_system {};
  if (Sys().fstatfs(descriptor, &file_system) != 0) {
    return PosixError(errno);
  }
  sees = std::find(kPartialLeaseFileSystems.begin(), kPartialLeaseFileSystems.end(),
                   file_system.f_type) == kPartialLeaseFileSystems.end();
  leases_see_every_opener_.emplace(device, sees);
  return Status::kOk;
}

// Windows fails the deletion of a file that another program has open
// without delete sharing, as the suite's programs open theirs. Here a write
// lease on a descriptor of the file tells: the system grants it only while no
// other descriptor of the file is open anywhere on this machine (Samba's, a
// Wine program's, any process's), and a process that opens the file while it
// is held breaks it. A lease that cannot be had for another reason (neither
// the file's owner nor CAP_LEASE; leases switched off) leaves the same doubt,
// and so does a file system whose leases cannot see every opener (a network
// file system, FUSE, overlayfs): the file stays (kPermissionDenied). Only a
// shortage of the system's memory is the run's own failure.
Status PosixFileSystem::TakeLease(int descriptor, dev_t device) {
  if (const Status ignored = IgnoreLeaseBreaks(); !Ok(ignored)) {
    return ignored;
  }
  bool sees_every_opener = false;
  if (const Status asked = LeasesSeeEveryOpener(descriptor, device, sees_every_opener);
      !Ok(asked)) {
    return asked;
  }
  if (!sees_every_opener) {
    return Status::kPermissionDenied;  // whether it is held open is unknown
  }
  if (Sys().fcntl(descriptor, F_SETLEASE, F_WRLCK) != 0) {
    // The run's own failure is translated, and goes to the trail, as any
    // other; every other refusal is the doubt above, an answer.
    if (errno == ENOMEM) return PosixError(errno);
    return Status::kPermissionDenied;
  }
  return Status::kOk;
}

// What the suite leaves in place is refused: a folder, a device, a read-only
// file, a hidden or system file, a file held open. Every check is made on the
// open descriptor, which `entry` describes (its fstat); kOk leaves the lease
// held on it.
Status PosixFileSystem::CheckForDeletion(int descriptor, const struct stat& entry) {
  if (!S_ISREG(entry.st_mode) || ReadOnly(entry)) {
    return Status::kPermissionDenied;  // a folder, a device; read-only
  }
  std::uint32_t attributes = 0;
  if (const Status read = ReadDosAttributes(descriptor, attributes); !Ok(read)) {
    return read;
  }
  if (ReadOnly(entry, attributes) || (attributes & (kDosHidden | kDosSystem)) != 0) {
    return Status::kPermissionDenied;
  }
  // The lease ends when the descriptor closes, after the name is gone.
  return TakeLease(descriptor, entry.st_dev);
}

// The one rule by which a file under a private name gets its name back: only
// while no entry has that name in any letter case (another spelling in the
// run's listing of the folder; the name itself as the move finds it), and
// never over one. kFileExists when one has it: the file stays where it is.
Status PosixFileSystem::NameBack(const std::string& private_name, const std::string& target) {
  bool taken = false;
  if (const Status search = listings_.HasOtherSpelling(target, taken); !Ok(search)) {
    return search;
  }
  if (taken) {
    return Status::kFileExists;
  }
  int error = 0;
  switch (MoveWithoutReplacing(private_name, target, error)) {
    case Move::kMoved:
      listings_.Removed(private_name);
      listings_.Added(target);
      return Status::kOk;
    case Move::kTaken:
      return Status::kFileExists;
    case Move::kFailed:
      break;
  }
  return PosixError(error);
}

// The name is removed only while it names the file that was checked: it is
// first moved to a private name (never over another entry), and only when
// that name holds the very file open on `descriptor` (device and inode) and
// no other process has opened the file since the lease was granted does the
// private name go. Anything else gives the file its name back and reports
// why. A program that opens the file meanwhile gets the file at its name, or
// "not found"; one that had found the name just before breaks the lease and
// is seen. `descriptor` is -1 for a link, which is open to no one.
Status PosixFileSystem::RemoveChecked(int descriptor, const struct stat& entry,
                                      const std::string& target) {
  std::string private_name;
  if (const Status aside = MoveAside(target, entry.st_ino, private_name); !Ok(aside)) {
    return aside;
  }
  struct stat moved {};
  Status refusal = Status::kOk;
  if (Sys().lstat(private_name.c_str(), &moved) != 0) {
    refusal = PosixError(errno);
  } else if (!SameFile(moved, entry)) {
    // Another program saved the file the safe way (a new file renamed over
    // the name) after it was checked here: that new file was moved
    // unchecked. It gets its name back; should the name be taken again, it
    // stays under this private name, whose number is not its own inode, so
    // that no start deletes it (FinishDeletion).
    const Status back = NameBack(private_name, target);
    return Ok(back) || back == Status::kFileExists ? Status::kPermissionDenied : back;
  } else {
    refusal = LeaseStillHeld(descriptor);
    if (Ok(refusal) && Sys().unlink(private_name.c_str()) != 0) {
      refusal = PosixError(errno);
    }
    if (Ok(refusal)) {
      listings_.Removed(target);
      return Status::kOk;
    }
  }
  const Status back = NameBack(private_name, target);
  if (Ok(back)) {
    return refusal;
  }
  if (back != Status::kFileExists) {
    return back;  // the file stays under its private name, for the next start
  }
  // A new file has taken the name (another program saved the file the usual
  // way, a new file renamed over the name, or made one while the name was
  // free): the file under the private name is superseded, and no one asks
  // for it by name again. It goes when no other process holds it open (the
  // write lease can be had on `descriptor` again) and the private name still
  // holds it. Held open, it stays under its private name, where the next
  // start finishes it once nothing holds it. Either way the name names
  // another program's file, which stays.
  // The break that refused it may still be pending on this descriptor, so
  // the lease is not asked again: granted anew, it says that no other
  // descriptor of the file is open, and none can be opened by its name.
  if (descriptor < 0 || Ok(TakeLease(descriptor, entry.st_dev))) {
    (void)UnlinkWhileOurs(-1, entry, private_name);
  }
  return Status::kPermissionDenied;
}

// A symbolic link goes alone; what it points at is never touched. It too is
// removed only while its name still names it.
Status PosixFileSystem::RemoveLink(const std::string& target) {
  struct stat link {};
  if (Sys().lstat(target.c_str(), &link) != 0) {
    return FailureOn(target, errno);
  }
  if (!S_ISLNK(link.st_mode)) {
    return Status::kPermissionDenied;  // no longer a link: decided on nothing
  }
  return RemoveChecked(-1, link, target);
}

Status PosixFileSystem::DeleteFile(const std::string& path) {
  if (IsBadFileName(NameOf(path))) {
    return Status::kBadFileName;
  }
  std::string target;
  int opened = -1;
  int open_error = 0;
  const Status found = TryAnyCase(listings_, path, target, [&](const std::string& name) {
    opened = OpenForDeletion(name);
    open_error = opened < 0 ? errno : 0;
    return opened >= 0;
  });
  const Descriptor file(opened);
  // A file this run made and deletes again is let go of first: its own hold
  // would refuse the lease.
  LetGoOfMade(target);
  if (!Ok(found)) {
    if (open_error == ELOOP) {
      return RemoveLink(target);
    }
    return open_error == EWOULDBLOCK ? OpenFailure(open_error) : found;
  }
  struct stat entry {};
  if (Sys().fstat(file.get(), &entry) != 0) {
    return PosixError(errno);
  }
  if (const Status checked = CheckForDeletion(file.get(), entry); !Ok(checked)) {
    return checked;
  }
  return RemoveChecked(file.get(), entry, target);
}

// A run that ended between the move of a file to its private name and the
// removal of that name (killed, a power cut), or whose file's name another
// program took meanwhile while it held the file open, left the file there.
// Only the private names of the files `names` are taken, in any letter case:
// every other entry, of whatever name, is another program's. What a start
// cannot tell from such a file (a private name any program made, or one
// restored from a backup) is given no more than its name back.
Status PosixFileSystem::FinishDeletions(const std::string& folder,
                                        std::span<const std::string_view> names) {
  if (folder.empty() || folder.back() != '/' || HoldsWildcard(folder)) {
    return Status::kBadFileName;
  }
  // The run's one listing of the folder, which its searches for a name in
  // another letter case use too.
  std::string found;
  std::vector<std::string> private_names;
  const Status listed = listings_.EachName(folder, found, [&](std::string_view entry) {
    std::string_view name;
    std::string_view digits;
    if (SplitPrivateName(entry, name, digits) &&
        std::any_of(names.begin(), names.end(),
                    [name](std::string_view own) { return EqualIgnoringCase(name, own); })) {
      private_names.emplace_back(entry);
    }
  });
  if (!Ok(listed)) {
    return listed;
  }
  Status result = Status::kOk;
  for (const std::string& private_name : private_names) {
    const Status finished = FinishDeletion(found, private_name);
    if (Ok(result)) {
      result = finished;
    }
  }
  return result;
}

// A private name whose number is its own inode is what a deletion left: it
// is decided again as a deletion decides, and goes only where that deletion
// would have removed it. Whatever a deletion refuses (read-only, hidden,
// system, held open, where leases cannot tell) gets its name back while no
// entry has the name; a call that fails leaves it for a later start. A
// private name whose number is not its inode (a backup restored, another
// program's file that a deletion moved aside unchecked) never followed a
// Yes: it only ever gets its name back, and stays while the name is taken.
Status PosixFileSystem::FinishDeletion(const std::string& folder, const std::string& entry_name) {
  std::string_view name;
  std::string_view digits;
  (void)SplitPrivateName(entry_name, name, digits);
  const std::string private_name = folder + entry_name;
  const std::string target = folder + std::string(name);
  struct stat entry {};
  if (Sys().lstat(private_name.c_str(), &entry) != 0) {
    // Gone since the listing: another start finished it.
    return errno == ENOENT ? Status::kOk : PosixError(errno);
  }
  if (!S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) {
    return Status::kOk;  // a deletion moves files and links alone
  }
  Status decided = Status::kPermissionDenied;
  if (NumberIs(digits, entry.st_ino)) {
    decided = S_ISLNK(entry.st_mode) ? UnlinkWhileOurs(-1, entry, private_name)
                                     : RemoveLeftAside(private_name, entry);
  }
  if (Ok(decided)) {
    listings_.Removed(private_name);
    return Status::kOk;
  }
  if (decided != Status::kPermissionDenied) {
    return decided;  // a failed call: the file stays for a later start
  }
  const Status back = NameBack(private_name, target);
  return back == Status::kFileExists ? Status::kPermissionDenied : back;
}

// Removes the file `entry` left under `private_name` as a deletion removes
// one: on one descriptor, every check, the lease held through the removal.
Status PosixFileSystem::RemoveLeftAside(const std::string& private_name, const struct stat& entry) {
  const Descriptor file(OpenForDeletion(private_name));
  if (file.get() < 0) {
    return OpenFailure(errno);
  }
  struct stat opened {};
  if (Sys().fstat(file.get(), &opened) != 0) {
    return PosixError(errno);
  }
  if (!SameFile(opened, entry)) {
    return Status::kOther;  // changed while it was looked at: for a later start
  }
  if (const Status checked = CheckForDeletion(file.get(), opened); !Ok(checked)) {
    return checked;
  }
  return UnlinkWhileOurs(file.get(), opened, private_name);
}

}  // namespace crustora::platform::posix
