#include "platform/posix/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
int OpenNoFollow(const std::string& path, int flags) {
  for (;;) {
    const int descriptor = Sys().open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EINTR) {
      return descriptor;
    }
  }
}

int OpenReadWrite(const std::string& path, int extra_flags) {
  return OpenNoFollow(path, O_RDWR | extra_flags);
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
Status TryAnyCase(const std::string& path, std::string& target, Attempt attempt) {
  target = path;
  if (attempt(target)) {
    return Status::kOk;
  }
  if (errno != ENOENT) {
    return PosixError(errno);
  }
  const Status search = FindOtherSpelling(path, target);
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

Status OpenAnyCase(const std::string& path, std::string& target, int& descriptor) {
  descriptor = -1;
  return TryAnyCase(path, target, [&descriptor](const std::string& name) {
    descriptor = OpenReadWrite(name, 0);
    return descriptor >= 0;
  });
}

// The entry itself: a symbolic link is reported as one, never followed.
Status StatAnyCase(const std::string& path, std::string& target, struct stat& entry) {
  return TryAnyCase(path, target, [&entry](const std::string& name) {
    return Sys().lstat(name.c_str(), &entry) == 0;
  });
}

// kFileNotFound, with `target` where a file of that name would be made, when
// no entry has the name in any letter case; kFileExists when one has.
Status FreeName(const std::string& path, std::string& target) {
  struct stat entry {};
  const Status search = StatAnyCase(path, target, entry);
  return Ok(search) ? Status::kFileExists : search;
}

// The folder of `path` on the disk: its entries, a new name among them
// included, survive a power cut once this returns.
Status FlushFolderOf(const std::string& path) {
  const Descriptor folder(OpenNoFollow(FolderOf(path), O_RDONLY | O_DIRECTORY));
  if (folder.get() < 0) {
    return PosixError(errno);
  }
  while (Sys().fsync(folder.get()) != 0) {
    if (errno != EINTR) {
      return PosixError(errno);
    }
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
    return errno == EEXIST ? Status::kFileExists : FailureOn(from, errno);
  }
  if (Sys().linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
    return errno == EEXIST ? Status::kFileExists : FailureOn(from, errno);
  }
  if (Sys().unlinkat(AT_FDCWD, from.c_str(), 0) != 0) {
    return PosixError(errno);  // named, but the old name stays beside it
  }
  return Status::kOk;
}

}  // namespace

std::string PosixFileSystem::ExecutablePath() { return ReadSymbolicLink("/proc/self/exe"); }

std::int32_t PosixFileSystem::Exist(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name =
      std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  // "NUL" is a device in every Windows folder: asking for it asks whether
  // the folder exists.
  if (EqualIgnoringCase(name, "NUL")) {
    return IsFolderInAnyCase(FolderOf(path)) ? -1 : 0;
  }
  std::string target;
  struct stat entry {};
  return Ok(StatAnyCase(path, target, entry)) ? -1 : 0;
}

Status PosixFileSystem::CreateFolder(const std::string& path) {
  // Windows would find the folder in another letter case and fail: it is
  // looked for before one of this spelling is made beside it.
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') {
    name.pop_back();
  }
  std::string other;
  const Status search = FindOtherSpelling(name, other);
  if (Ok(search)) {
    return PosixError(EEXIST);
  }
  if (search != Status::kFileNotFound) {
    return search;
  }
  if (Sys().mkdir(other.c_str(), 0777) == 0) {
    return Status::kOk;
  }
  return PosixError(errno);
}

Status PosixFileSystem::OpenFile(const std::string& path, OpenMode mode,
                                 std::unique_ptr<File>& file) {
  file.reset();
  // POSIX has no share modes: every open is shared for reading and writing,
  // which is what the suite asks for, and other programs' exclusive opens
  // are not emulated. Never O_TRUNC: an existing file keeps its contents.
  std::string target;
  int descriptor = -1;
  Status status =
      mode == OpenMode::kCreateNew ? FreeName(path, target) : OpenAnyCase(path, target, descriptor);
  bool created = false;
  // Only a folder searched and found without the name gets a new file: after
  // a search that failed, a file of another spelling may be there.
  if (status == Status::kFileNotFound && mode != OpenMode::kOpenExisting) {
    descriptor = OpenReadWrite(target, O_CREAT | O_EXCL);
    created = descriptor >= 0;
    if (descriptor < 0 && errno == EEXIST && mode == OpenMode::kOpenAlways) {
      descriptor = OpenReadWrite(target, 0);
    }
    if (descriptor >= 0) {
      status = Status::kOk;
    } else {
      status = errno == EEXIST ? Status::kFileExists : FailureOn(target, errno);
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
  std::string target;
  struct stat entry {};
  const Status search = StatAnyCase(path, target, entry);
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

// Windows fails the deletion of a file that another program has open
// without delete sharing, as the suite's programs open theirs. Here a write
// lease on a descriptor of the file tells: the system grants it only while no
// other descriptor of the file is open anywhere (Samba's, a Wine program's,
// any process's), and holding it across the unlink keeps any from opening the
// file in between. A lease that cannot be had for another reason (neither the
// file's owner nor CAP_LEASE; leases switched off; a file system without
// them, such as NFS) leaves the same doubt, and the file stays too.
Status PosixFileSystem::DeleteFile(const std::string& path) {
  std::string target;
  struct stat entry {};
  const Status search = StatAnyCase(path, target, entry);
  if (!Ok(search)) {
    return search;
  }
  // A symbolic link goes alone; what it points at is never touched.
  if (!S_ISLNK(entry.st_mode)) {
    if (!S_ISREG(entry.st_mode) || ReadOnly(entry)) {
      return Status::kPermissionDenied;  // a folder, a device; read-only
    }
    // O_NONBLOCK: a lease another process holds fails the open at once.
    const Descriptor file(OpenNoFollow(target, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
      return errno == EWOULDBLOCK ? Status::kPermissionDenied : FailureOn(target, errno);
    }
    if (Sys().fstat(file.get(), &entry) != 0) {
      return PosixError(errno);
    }
    const Status refused = RefuseAsFile(file.get(), entry);
    if (!Ok(refused)) {
      return refused;
    }
    if (Sys().fcntl(file.get(), F_SETLEASE, F_WRLCK) != 0) {
      return Status::kPermissionDenied;  // held open, or no way to know
    }
    // The lease ends when the descriptor closes, after the unlink.
    if (Sys().unlink(target.c_str()) != 0) {
      return FailureOn(target, errno);
    }
    return Status::kOk;
  }
  if (Sys().unlink(target.c_str()) != 0) {
    return FailureOn(target, errno);
  }
  return Status::kOk;
}

// Windows finds a name in any letter case: a configuration spelled
// crustora.cfg takes the name as much as Crustora.CFG does, and is looked for
// before the rename, which itself sees only the exact name.
Status PosixFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  std::string source;
  struct stat entry {};
  const Status found = StatAnyCase(from, source, entry);
  if (!Ok(found)) {
    return found;
  }
  if (!S_ISREG(entry.st_mode)) {
    return Status::kPermissionDenied;  // a folder, a link, a device: not renamed
  }
  std::string target;
  const Status free = FreeName(to, target);
  if (free != Status::kFileNotFound) {
    return free;  // kFileExists, or a search that failed
  }
  const Status named = NameWithoutReplacing(source, target);
  if (!Ok(named)) {
    return named;
  }
  return FlushFolderOf(target);
}

Status PosixFileSystem::ListNames(const std::string& folder, std::string_view prefix,
                                  std::vector<std::string>& names) {
  names.clear();
  if (folder.empty() || folder.back() != '/' || folder.find_first_of("*?") != std::string::npos ||
      prefix.find_first_of("*?/") != std::string_view::npos) {
    return Status::kBadFileName;
  }
  // The folder as it is spelled on the disk (data/ for DATA/).
  std::string found = folder;
  if (!IsDirectory(folder)) {
    const Status search = FindOtherSpelling(folder.substr(0, folder.size() - 1), found);
    if (!Ok(search)) {
      return search == Status::kFileNotFound ? Status::kPathNotFound : search;
    }
  }
  DIR* listing = Sys().opendir(found.c_str());
  if (listing == nullptr) {
    return PosixError(errno);
  }
  Status status = Status::kOk;
  for (;;) {
    errno = 0;
    const dirent* entry = Sys().readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) {
        status = PosixError(errno);
        names.clear();
      }
      break;
    }
    const std::string_view name = entry->d_name;
    if (name.size() >= prefix.size() && EqualIgnoringCase(name.substr(0, prefix.size()), prefix)) {
      names.emplace_back(name);
    }
  }
  (void)Sys().closedir(listing);
  return status;
}

}  // namespace crustora::platform::posix
