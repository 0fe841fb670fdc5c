#include "platform/posix/file_system.h"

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
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_name.h"
#include "platform/posix/creation_mode.h"
#include "platform/posix/dos_attributes.h"
#include "platform/posix/error.h"
#include "platform/posix/file.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Read-only as Wine shows it (no write permission bit) or as Samba keeps it
// (the attribute in user.DOSATTRIB, with the mode left writable).
bool ReadOnly(const struct stat& entry, std::uint32_t attributes = 0) {
  return (entry.st_mode & kAnyWrite) == 0 || (attributes & kDosReadOnly) != 0;
}

// Refuses what Windows would refuse to open or delete as a file: a folder,
// and a file with the read-only attribute. Checked here rather than left to
// the system because root may write any file. The attributes are read from
// the open descriptor.
Status RefuseAsFile(int descriptor, const struct stat& entry) {
  if (S_ISDIR(entry.st_mode) || ReadOnly(entry)) {
    return Status::kPermissionDenied;
  }
  std::uint32_t attributes = 0;
  const Status read = ReadDosAttributes(descriptor, attributes);
  if (!Ok(read)) {
    return read;
  }
  return ReadOnly(entry, attributes) ? Status::kPermissionDenied : Status::kOk;
}

// Never through a symbolic link in the last component (O_NOFOLLOW): such an
// entry is a file this layer may not open (ELOOP, kPermissionDenied).
int OpenNoFollow(const std::string& path, int flags, mode_t mode = 0) {
  return RetryInterrupted(
      [&] { return Sys().open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode); });
}

int OpenReadWrite(const std::string& path, int extra_flags, mode_t mode = 0) {
  return OpenNoFollow(path, O_RDWR | extra_flags, mode);
}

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

 private:
  int descriptor_;
};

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

Status OpenAnyCase(FolderListings& listings, const std::string& path, std::string& target,
                   int& descriptor) {
  descriptor = -1;
  return TryAnyCase(listings, path, target, [&descriptor](const std::string& name) {
    descriptor = OpenReadWrite(name, 0);
    return descriptor >= 0;
  });
}

// The entry itself: a symbolic link is reported as one, never followed.
Status StatAnyCase(FolderListings& listings, const std::string& path, std::string& target,
                   struct stat& entry) {
  return TryAnyCase(listings, path, target, [&entry](const std::string& name) {
    return Sys().lstat(name.c_str(), &entry) == 0;
  });
}

// kFileNotFound, with `target` where a file of that name would be made, when
// no entry has the name in any letter case; kFileExists when one has.
Status FreeName(FolderListings& listings, const std::string& path, std::string& target) {
  struct stat entry {};
  const Status search = StatAnyCase(listings, path, target, entry);
  return Ok(search) ? Status::kFileExists : search;
}

// kFileExists when the folder of `path` holds, as it is read now, an entry
// whose name differs from the path's only in ASCII letter case;
// kFileNotFound when it holds none; a folder that cannot be read gives its
// failure.
Status TakenInAnyCase(FolderListings& listings, const std::string& path) {
  const std::string_view name = FileNameOf(path);
  std::vector<std::string> names;
  const Status listed = listings.NamesIn(FolderOf(path), name, names);
  if (!Ok(listed)) {
    return listed;
  }
  const bool taken = std::any_of(names.begin(), names.end(), [name](const std::string& entry) {
    return entry.size() == name.size();  // the prefix matched in any case
  });
  return taken ? Status::kFileExists : Status::kFileNotFound;
}

// The folder of `path` on the disk: its entries, a new name among them
// included, survive a power cut once this returns.
Status FlushFolderOf(const std::string& path) {
  const Descriptor folder(OpenNoFollow(FolderOf(path), O_RDONLY | O_DIRECTORY));
  if (folder.get() < 0) {
    return PosixError(errno);
  }
  if (RetryInterrupted([&folder] { return Sys().fsync(folder.get()); }) != 0) {
    return PosixError(errno);
  }
  return Status::kOk;
}

// Gives `from` the name `to` only while `to` is free. renameat2 checks and
// renames in one step; a file system that knows no RENAME_NOREPLACE (EINVAL)
// gets a second link, which fails as well when the name is taken, and then
// loses the first.
Status NameWithoutReplacing(const std::string& from, const std::string& to) {
  if (Sys().renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::kOk;
  }
  if (errno != EINVAL) {
    return NamingFailureOn(from, errno);
  }
  if (Sys().linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
    return NamingFailureOn(from, errno);
  }
  if (Sys().unlinkat(AT_FDCWD, from.c_str(), 0) != 0) {
    return PosixError(errno);  // named, but the old name stays beside it
  }
  return Status::kOk;
}

}  // namespace

std::string PosixFileSystem::ExecutablePath() { return ReadSymbolicLink("/proc/self/exe"); }

std::int32_t PosixFileSystem::Exist(const std::string& path) {
  const std::string_view name = FileNameOf(path);
  // "NUL" is a device in every Windows folder: asking for it asks whether
  // the folder exists.
  if (IsDeviceNul(name)) {
    return listings_.IsFolderInAnyCase(FolderOf(path)) ? -1 : 0;
  }
  // A final '/' asks about a folder by its own name.
  if (IsBadFileName(FileNameOf(WithoutFinalSeparators(path)))) {
    return 0;
  }
  std::string target;
  struct stat entry {};
  return Ok(StatAnyCase(listings_, path, target, entry)) ? -1 : 0;
}

Status PosixFileSystem::CreateFolder(const std::string& path) {
  // Windows would find the folder in another letter case and fail: it is
  // looked for before one of this spelling is made beside it.
  const std::string name(WithoutFinalSeparators(path));
  if (IsBadFileName(FileNameOf(name))) {
    return Status::kBadFileName;
  }
  std::string other;
  const Status search = listings_.FindOtherSpelling(name, other);
  if (Ok(search)) {
    return PosixError(EEXIST);
  }
  if (search != Status::kFileNotFound) {
    return search;
  }
  mode_t mode = 0;
  const Status inherited = CreationMode(FolderOf(other), 0777, mode);
  if (!Ok(inherited)) {
    return inherited;
  }
  if (Sys().mkdir(other.c_str(), mode) != 0) {
    return PosixError(errno);
  }
  listings_.Added(other);
  return Status::kOk;
}

Status PosixFileSystem::OpenFile(const std::string& path, OpenMode mode,
                                 std::unique_ptr<File>& file) {
  file.reset();
  // POSIX has no share modes: every open is shared for reading and writing,
  // which is what the suite asks for, and other programs' exclusive opens
  // are not emulated. Never O_TRUNC: an existing file keeps its contents.
  if (IsBadFileName(FileNameOf(path))) {
    return Status::kBadFileName;
  }
  std::string target;
  int descriptor = -1;
  Status status = mode == OpenMode::kCreateNew ? FreeName(listings_, path, target)
                                               : OpenAnyCase(listings_, path, target, descriptor);
  bool created = false;
  // Only a folder searched and found without the name gets a new file: after
  // a search that failed, a file of another spelling may be there.
  if (status == Status::kFileNotFound && mode != OpenMode::kOpenExisting) {
    mode_t rights = 0;
    status = CreationMode(FolderOf(target), 0666, rights);
    if (!Ok(status)) {
      return status;
    }
    descriptor = OpenReadWrite(target, O_CREAT | O_EXCL, rights);
    created = descriptor >= 0;
    if (descriptor < 0 && errno == EEXIST && mode == OpenMode::kOpenAlways) {
      descriptor = OpenReadWrite(target, 0);
    }
    if (descriptor >= 0) {
      status = Status::kOk;
    } else {
      status = NamingFailureOn(target, errno);
    }
    if (created) {
      listings_.Added(target);
    }
  }
  if (!Ok(status)) {
    return status;
  }
  auto opened = std::make_unique<PosixFile>(descriptor);
  if (!created) {
    // A file made just now is never read-only, whatever the umask gave it.
    struct stat entry {};
    if (Sys().fstat(descriptor, &entry) != 0) {
      return PosixError(errno);
    }
    const Status refused = RefuseAsFile(descriptor, entry);
    if (!Ok(refused)) {
      return refused;
    }
  }
  file = std::move(opened);
  return Status::kOk;
}

Status PosixFileSystem::FindEntry(const std::string& path, EntryAttributes& found) {
  found = {};
  if (IsBadFileName(FileNameOf(path))) {
    return Status::kBadFileName;
  }
  std::string target;
  struct stat entry {};
  const Status search = StatAnyCase(listings_, path, target, entry);
  if (!Ok(search)) {
    return search;
  }
  // A symbolic link carries no attributes of its own; what it points at is
  // not looked at.
  std::uint32_t attributes = 0;
  const Status read = S_ISLNK(entry.st_mode) ? Status::kOk : ReadDosAttributes(target, attributes);
  if (!Ok(read)) {
    return read;
  }
  found.folder = S_ISDIR(entry.st_mode);
  found.read_only = ReadOnly(entry, attributes);
  found.hidden = (attributes & kDosHidden) != 0;
  found.system = (attributes & kDosSystem) != 0;
  return Status::kOk;
}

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

// Windows finds a name in any letter case: a configuration spelled
// crustora.cfg takes the name as much as Crustora.CFG does, and is looked for
// before the rename, which itself sees only the exact name.
Status PosixFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (IsBadFileName(FileNameOf(from)) || IsBadFileName(FileNameOf(to))) {
    return Status::kBadFileName;
  }
  std::string source;
  struct stat entry {};
  const Status found = StatAnyCase(listings_, from, source, entry);
  if (!Ok(found)) {
    return found;
  }
  if (!S_ISREG(entry.st_mode)) {
    return Status::kPermissionDenied;  // a folder, a link, a device: not renamed
  }
  std::string target;
  const Status free = FreeName(listings_, to, target);
  if (free != Status::kFileNotFound) {
    return free;  // kFileExists, or a search that failed
  }
  // The run's listing may be older than a name another program made since
  // (crustora.cfg, while this run's boxes were open): the folder is read
  // again now, as only this new name needs.
  const Status taken = TakenInAnyCase(listings_, target);
  if (taken != Status::kFileNotFound) {
    return taken;
  }
  const Status named = NameWithoutReplacing(source, target);
  if (!Ok(named)) {
    return named;
  }
  listings_.Removed(source);
  listings_.Added(target);
  return FlushFolderOf(target);
}

Status PosixFileSystem::ListNames(const std::string& folder, std::string_view prefix,
                                  std::vector<std::string>& names) {
  names.clear();
  if (folder.empty() || folder.back() != '/' || HoldsWildcard(folder) || HoldsWildcard(prefix) ||
      prefix.find('/') != std::string_view::npos) {
    return Status::kBadFileName;
  }
  return listings_.NamesIn(folder, prefix, names);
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
