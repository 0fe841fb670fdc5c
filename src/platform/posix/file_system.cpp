#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_name.h"
#include "platform/posix/creation_mode.h"
#include "platform/posix/dos_attributes.h"
#include "platform/posix/error.h"
#include "platform/posix/file.h"
#include "platform/posix/lookup.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/trail.h"

namespace crustora::platform::posix {

namespace {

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

int OpenReadWrite(const std::string& path, int extra_flags, mode_t mode = 0) {
  return OpenPastLeases(path, O_RDWR | extra_flags, mode);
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
  const std::string_view name = NameOf(path);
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

// Whether `error`, of a folder's open for its flush or of the flush itself,
// says that the file system cannot flush a folder at all (EINVAL: no fsync
// for a folder there; ENOTSUP, which is EOPNOTSUPP on Linux), rather than
// that a flush it can make failed (EIO, ENOSPC, ...).
bool CannotFlushFolders(int error) {
  static_assert(ENOTSUP == EOPNOTSUPP);
  return error == EINVAL || error == EOPNOTSUPP;
}

// The answer to a failed open or flush of a folder: where the file system
// cannot flush a folder, the names stay as it keeps them, as on a system
// without that flush; the run goes on as after a flush, and the trail says
// why nothing more was done: its line is written here, since the seam
// reports no failure. Any other failure is the flush's failure.
Status FolderFlushFailure(int error) {
  const Status failure = PosixError(error);
  if (!CannotFlushFolders(error)) return failure;
  SeamTrail::Report(failure);
  return Status::kOk;
}

// The folder `folder` (ending in '/', so that a folder link is followed) on
// the disk: its entries, a new name among them included, survive a power cut
// once this returns, where the file system can flush a folder.
Status FlushFolderAt(const std::string& folder_path) {
  const Descriptor folder(OpenNoFollow(folder_path, O_RDONLY | O_DIRECTORY));
  if (folder.get() < 0) {
    return errno == ENOENT ? PosixError(errno) : FolderFlushFailure(errno);
  }
  if (RetryInterrupted([&folder] { return Sys().fsync(folder.get()); }) != 0) {
    return FolderFlushFailure(errno);
  }
  return Status::kOk;
}

// The folder of `path` on the disk, as FlushFolderAt.
Status FlushFolderOf(const std::string& path) { return FlushFolderAt(FolderOf(path)); }

// Gives `from` the name `to` only while `to` is free. renameat2 checks and
// renames in one step; a file system that knows no RENAME_NOREPLACE (EINVAL)
// gets a second link, which fails as well when the name is taken, and then
// loses the first.
Status NameWithoutReplacing(const std::string& from, const std::string& to) {
  int error = 0;
  switch (MoveWithoutReplacing(from, to, error)) {
    case Move::kMoved:
      return Status::kOk;
    case Move::kTaken:
      return Status::kFileExists;
    case Move::kFailed:
      break;
  }
  if (error != EINVAL) {
    return NamingFailureOn(from, error);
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

PosixFileSystem::~PosixFileSystem() {
  for (const auto& [path, made] : made_) {
    (void)Sys().close(made.held);
  }
}

void PosixFileSystem::LetGoOfMade(const std::string& path) {
  const auto made = made_.find(path);
  if (made == made_.end()) {
    return;
  }
  (void)Sys().close(made->second.held);
  made_.erase(made);
}

std::string PosixFileSystem::ExecutablePath() { return ReadSymbolicLink("/proc/self/exe"); }

std::int32_t PosixFileSystem::Exist(const std::string& path) {
  const std::string_view name = NameOf(path);
  // "NUL" is a device in every Windows folder: asking for it asks whether
  // the folder exists.
  if (IsDeviceNul(name)) {
    return listings_.IsFolderInAnyCase(FolderOf(path)) ? -1 : 0;
  }
  // A final '/' asks about a folder by its own name.
  if (IsBadFileName(NameOf(WithoutFinalSeparators(path)))) {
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
  if (IsBadFileName(NameOf(name))) {
    return Status::kBadFileName;
  }
  std::string other;
  const Status search = listings_.FindOtherSpelling(name, other);
  if (Ok(search)) {
    return Status::kOther;  // the folder is there: what an EEXIST of mkdir gives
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
  if (IsBadFileName(NameOf(path))) {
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
  if (created && mode == OpenMode::kCreateNew) {
    // Known by what was made, not by its name: another program may remove
    // the name and make a file of its own there before this run names it.
    // Held on a descriptor of its own, it is never taken for a file that
    // nothing holds, and its inode stays its own.
    struct stat made {};
    if (Sys().fstat(descriptor, &made) != 0) {
      return PosixError(errno);
    }
    const int held = Sys().fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (held < 0) {
      const Status failure = PosixError(errno);
      // The empty file made just now goes with the failure, while its name
      // still holds it: left, it would wait for a later run's clean-up.
      struct stat at_name {};
      if (Sys().lstat(target.c_str(), &at_name) == 0 && at_name.st_dev == made.st_dev &&
          at_name.st_ino == made.st_ino && Sys().unlink(target.c_str()) == 0) {
        listings_.Removed(target);
      }
      return failure;
    }
    LetGoOfMade(target);
    made_[target] = Made{made.st_dev, made.st_ino, held};
  }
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
  if (IsBadFileName(NameOf(path))) {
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

// Windows finds a name in any letter case: a configuration spelled
// crustora.cfg takes the name as much as Crustora.CFG does, and is looked for
// before the rename, which itself sees only the exact name.
Status PosixFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (IsBadFileName(NameOf(from)) || IsBadFileName(NameOf(to))) {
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
  // A file this run made is named only while the name holds that very file:
  // one another program made there since (after removing this run's) is not
  // this run's to name.
  if (const auto made = made_.find(source);
      made != made_.end() &&
      (made->second.device != entry.st_dev || made->second.inode != entry.st_ino)) {
    return Status::kPermissionDenied;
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
  LetGoOfMade(source);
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

// The folder is found as every path is: a DATA/ spelled data/ on the disk
// is the one flushed.
Status PosixFileSystem::FlushFolder(const std::string& folder) {
  if (folder.empty() || folder.back() != '/') {
    return Status::kBadFileName;
  }
  const Status flushed = FlushFolderAt(folder);
  if (flushed != Status::kPathNotFound || folder.size() < 2) {
    return flushed;
  }
  std::string found;
  const Status search = listings_.FindOtherSpelling(folder.substr(0, folder.size() - 1), found);
  return Ok(search) ? FlushFolderAt(found + "/") : search;
}

}  // namespace crustora::platform::posix
