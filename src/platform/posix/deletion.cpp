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
#include <csignal>
#include <cstddef>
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

// File systems whose leases see the openers of this machine alone, or of
// this kernel's view alone: the network file systems (other machines'
// opens), FUSE (a bindfs or sshfs view, whose lease never sees the opens
// through the folder behind it) and the cluster file systems.
constexpr std::array<decltype(statfs::f_type), 11> kPartialLeaseFileSystems{
    FUSE_SUPER_MAGIC, NFS_SUPER_MAGIC,  SMB_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC,
    V9FS_MAGIC,       CEPH_SUPER_MAGIC, AFS_SUPER_MAGIC, AFS_FS_MAGIC,     CODA_SUPER_MAGIC,
    0x01161970,  // GFS2
};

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

namespace {

constexpr std::string_view kPrivateSuffix = ".removing";

// The name a file is moved to while its deletion is decided: in its own
// folder (a rename never leaves the file system), hidden from Samba's and
// Wine's listings by its dot, and unique, for the inode number is that of
// the file itself. A run that ended before the name went leaves it for the
// next start (FinishDeletions), which knows such a name by that number.
std::string PrivateName(const std::string& target, ino_t inode) {
  return FolderOf(target) + "." + std::string(FileNameOf(target)) + "." + std::to_string(inode) +
         std::string(kPrivateSuffix);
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

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Removes the private name while it still holds `entry`: a name another
// program has meanwhile given to its own file is never removed.
Status UnlinkWhileItHolds(const std::string& private_name, const struct stat& entry) {
  struct stat now {};
  if (Sys().lstat(private_name.c_str(), &now) != 0) {
    return PosixError(errno);
  }
  if (!SameFile(now, entry)) {
    return Status::kPermissionDenied;
  }
  return Sys().unlink(private_name.c_str()) == 0 ? Status::kOk : PosixError(errno);
}

// Gives the file its name back, never over a file that has taken the name
// meanwhile. `refusal` is what the deletion reports when that succeeds.
//
// When a new file has taken the name (another program saved the file the
// usual way, a new file renamed over the name, or made one while the name was
// free), the file under the private name is superseded: no one asks for it
// by name again. It goes when no other process holds it open (the write lease
// can be had on `descriptor`, open on `entry`, again; a link is open to no
// one) and the private name still holds it. Held open, it stays under its
// private name, where the next start finishes it (FinishDeletions) once
// nothing holds it. Either way the name names another program's file, which
// stays: kPermissionDenied.
Status PutBack(const std::string& private_name, const std::string& target, Status refusal,
               int descriptor, const struct stat& entry) {
  if (Sys().renameat2(AT_FDCWD, private_name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
      0) {
    return refusal;
  }
  if (errno != EEXIST) {
    return Status::kOther;  // the file stays under its private name, for the next start
  }
  if (S_ISLNK(entry.st_mode) || Sys().fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0) {
    (void)UnlinkWhileItHolds(private_name, entry);
  }
  return Status::kPermissionDenied;
}

// Gives a file that another program saved in place of the one checked, and
// that the deletion moved unchecked, its name back. Should the name have been
// taken again meanwhile, that file keeps a private name of its own inode, by
// which the next start knows it and finishes it: no one has checked it.
Status GiveBackUnchecked(const std::string& private_name, const std::string& target,
                         const struct stat& moved) {
  if (Sys().renameat2(AT_FDCWD, private_name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
          0 &&
      errno == EEXIST) {
    const std::string own = PrivateName(target, moved.st_ino);
    (void)Sys().renameat2(AT_FDCWD, private_name.c_str(), AT_FDCWD, own.c_str(), RENAME_NOREPLACE);
  }
  return Status::kPermissionDenied;
}

// Moves `target` to its private name (never over another file) and removes
// it there, but only while that name holds the file `entry` (device and
// inode) and `still_ours` then reports Status::kOk; anything else gives the
// file its name back and reports why. `descriptor` is the deletion's, open
// on that file (-1 for a link).
template <typename Check>
Status RemoveWhileItNames(const std::string& target, const struct stat& entry, int descriptor,
                          Check still_ours) {
  const std::string private_name = PrivateName(target, entry.st_ino);
  if (Sys().renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, private_name.c_str(), RENAME_NOREPLACE) !=
      0) {
    return FailureOn(target, errno);
  }
  struct stat moved {};
  if (Sys().lstat(private_name.c_str(), &moved) != 0) {
    return PutBack(private_name, target, PosixError(errno), descriptor, entry);
  }
  // Another program saved the file the safe way (a new file renamed over
  // the name) after it was checked here: that new file is not deleted.
  if (!SameFile(moved, entry)) {
    return GiveBackUnchecked(private_name, target, moved);
  }
  if (const Status status = still_ours(); !Ok(status)) {
    return PutBack(private_name, target, status, descriptor, entry);
  }
  if (Sys().unlink(private_name.c_str()) != 0) {
    return PutBack(private_name, target, PosixError(errno), descriptor, entry);
  }
  return Status::kOk;
}

}  // namespace

// The name is removed only while it names the file that was checked: it is
// first moved to a private name (never over another file), and only when
// that name holds the very file open here (device and inode) and no other
// process has opened the file since the lease was granted does the private
// name go. Anything else gives the file its name back. A program that opens
// the file meanwhile gets the file at its name, or "not found"; one that had
// found the name just before breaks the lease and is seen.
Status PosixFileSystem::RemoveHeldName(int descriptor, const struct stat& entry,
                                       const std::string& target) {
  const Status status = RemoveWhileItNames(target, entry, descriptor, [descriptor] {
    // The lease is being broken: another process is opening the file.
    const int lease = Sys().fcntl(descriptor, F_GETLEASE, 0);
    if (lease != F_WRLCK) {
      return lease < 0 ? PosixError(errno) : Status::kPermissionDenied;
    }
    return Status::kOk;
  });
  if (Ok(status)) {
    listings_.Removed(target);
  }
  return status;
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
  const Status status = RemoveWhileItNames(target, link, -1, [] { return Status::kOk; });
  if (Ok(status)) {
    listings_.Removed(target);
  }
  return status;
}

// Windows fails the deletion of a file that another program has open
// without delete sharing, as the suite's programs open theirs. Here a write
// lease on a descriptor of the file tells: the system grants it only while no
// other descriptor of the file is open anywhere on this machine (Samba's, a
// Wine program's, any process's), and a process that opens the file while it
// is held breaks it. A lease that cannot be had for another reason (neither
// the file's owner nor CAP_LEASE; leases switched off) leaves the same doubt,
// and so does a file system whose leases cannot see every opener (a network
// file system, FUSE): the file stays.
//
// What the suite leaves in place is refused too: a folder, a read-only file,
// a hidden or system file. Every check is made on the open descriptor, and
// the name is then removed only while it names that same file.
Status PosixFileSystem::DeleteFile(const std::string& path) {
  if (IsBadFileName(FileNameOf(path))) {
    return Status::kBadFileName;
  }
  const Status ignored = IgnoreLeaseBreaks();
  if (!Ok(ignored)) {
    return ignored;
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
    if (open_error == EWOULDBLOCK) {
      return Status::kPermissionDenied;  // another process holds a lease on it
    }
    return found;
  }
  struct stat entry {};
  if (Sys().fstat(file.get(), &entry) != 0) {
    return PosixError(errno);
  }
  if (!S_ISREG(entry.st_mode) || ReadOnly(entry)) {
    return Status::kPermissionDenied;  // a folder, a device; read-only
  }
  std::uint32_t attributes = 0;
  const Status read = ReadDosAttributes(file.get(), attributes);
  if (!Ok(read)) {
    return read;
  }
  if (ReadOnly(entry, attributes) || (attributes & (kDosHidden | kDosSystem)) != 0) {
    return Status::kPermissionDenied;
  }
  bool sees_every_opener = false;
  const Status asked = LeasesSeeEveryOpener(file.get(), entry.st_dev, sees_every_opener);
  if (!Ok(asked)) {
    return asked;
  }
  if (!sees_every_opener) {
    return Status::kPermissionDenied;  // whether it is held open is unknown
  }
  if (Sys().fcntl(file.get(), F_SETLEASE, F_WRLCK) != 0) {
    return Status::kPermissionDenied;  // held open, or no way to know
  }
  // The lease ends when the descriptor closes, after the name is gone.
  return RemoveHeldName(file.get(), entry, target);
}

// A run that ended between the move of a file to its private name and the
// removal of that name (killed, a power cut), or whose file's name another
// program took meanwhile while it held the file open, left the file there.
// Each private name followed a Yes that covered its file; this finishes what
// that deletion began. An entry is taken for a private name only when its
// name has the exact form and its own inode is the number in it: a shop's
// file of a similar name is never touched. A file that nothing holds open
// goes; one held open gets its name back while no entry has the name in any
// letter case, and otherwise stays for a later start. A link goes alone.
Status PosixFileSystem::FinishDeletions(const std::string& folder) {
  if (folder.empty() || folder.back() != '/' || HoldsWildcard(folder)) {
    return Status::kBadFileName;
  }
  // The run's one listing of the folder, which its searches for a name in
  // another letter case use too.
  std::string found;
  std::vector<std::string> private_names;
  const Status listed = listings_.EachName(folder, found, [&private_names](std::string_view entry) {
    std::string_view name;
    std::string_view digits;
    if (SplitPrivateName(entry, name, digits)) {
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
  if (std::to_string(entry.st_ino) != digits) {
    return Status::kOk;  // not a file this layer named
  }
  if (S_ISLNK(entry.st_mode)) {
    const Status removed = UnlinkWhileItHolds(private_name, entry);
    if (Ok(removed)) {
      listings_.Removed(private_name);
    }
    return removed;
  }
  if (!S_ISREG(entry.st_mode)) {
    return Status::kOk;  // a deletion moves files and links alone
  }
  const Status ignored = IgnoreLeaseBreaks();
  if (!Ok(ignored)) {
    return ignored;
  }
  const Descriptor file(OpenForDeletion(private_name));
  if (file.get() < 0) {
    // Another process holds a lease on it: it is held open.
    return errno == EWOULDBLOCK ? NameBack(private_name, target) : PosixError(errno);
  }
  struct stat opened {};
  if (Sys().fstat(file.get(), &opened) != 0) {
    return PosixError(errno);
  }
  if (!SameFile(opened, entry)) {
    return Status::kOk;  // no longer the entry looked at
  }
  bool sees_every_opener = false;
  const Status asked = LeasesSeeEveryOpener(file.get(), opened.st_dev, sees_every_opener);
  if (!Ok(asked)) {
    return asked;
  }
  if (!sees_every_opener) {
    return Status::kOk;  // whether it is held open is unknown: it stays
  }
  if (Sys().fcntl(file.get(), F_SETLEASE, F_WRLCK) != 0) {
    return NameBack(private_name, target);  // held open, or no way to know
  }
  const Status removed = UnlinkWhileItHolds(private_name, opened);
  if (Ok(removed)) {
    listings_.Removed(private_name);
  }
  return removed;
}

// Gives a file held open its name back, while no entry has the name in any
// letter case (asked of the run's listing of the folder). Taken, the name
// stays another's, and the file stays under its private name.
Status PosixFileSystem::NameBack(const std::string& private_name, const std::string& target) {
  std::string other;
  const Status search = listings_.FindOtherSpelling(target, other);
  if (search != Status::kFileNotFound) {
    return Ok(search) ? Status::kOk : search;
  }
  if (Sys().renameat2(AT_FDCWD, private_name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
      0) {
    return errno == EEXIST ? Status::kOk : PosixError(errno);
  }
  listings_.Removed(private_name);
  listings_.Added(target);
  return Status::kOk;
}

}  // namespace crustora::platform::posix
