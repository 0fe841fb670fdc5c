// The run's hold on a store: a lock on the first byte of the file
// RemoveSampleData.lock in the store's folder.
//
// The lock belongs to the open file description (F_OFD_SETLK): the system
// releases it when the descriptor closes, and so when the process ends,
// however it ends. It conflicts with the classic record locks too, which is
// what Samba takes for a workstation's lock on the same byte (its POSIX
// locking): a Windows run through a share and a run on this machine hold
// the same store in turn. Asked without waiting, it is never held up by
// another run, nor for long by another program's lease (OpenPastLeases).
//
// The name holds only what a run made: a run makes the file where the name
// is free, or takes over one a former run left, an empty regular file of one
// link that no run holds. Anything else at the name (a file with bytes, a
// link of another file, a folder, a FIFO, a device, a symbolic link) is
// never opened as the lock, nor removed: it stays as it was, and the hold is
// refused (kPermissionDenied).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/posix/creation_mode.h"
#include "platform/posix/error.h"
#include "platform/posix/file_system.h"
#include "platform/posix/lookup.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

namespace {

// Times a run opens the lock file anew when the holder removed it between
// this run's open and its lock. Past them another run is at work.
constexpr int kOpenings = 3;

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// What a former run leaves at the name: an empty regular file of one link.
bool FormerLock(const struct stat& entry) {
  return S_ISREG(entry.st_mode) && entry.st_nlink == 1 && entry.st_size == 0;
}

// How the file at the lock's name was opened.
enum class Opened {
  kMade,      // made just now by this run, where the name was free
  kTaken,     // a former run's, open for reading and writing
  kReadOnly,  // a former run's that this run may not write (another user's)
};

// Opens the file at `path` as the lock: made there when the name is free,
// else the entry at the name, only when it is a former run's lock. Never
// opens anything else: the entry is looked at first, and the open itself
// follows no symbolic link and waits on no FIFO, device or lease.
Status OpenLockFile(const std::string& path, mode_t rights, Descriptor& file, Opened& opened,
                    struct stat& held) {
  file.Reset(OpenPastLeases(path, O_RDWR | O_CREAT | O_EXCL, rights));
  opened = Opened::kMade;
  if (file.get() < 0) {
    if (errno != EEXIST) {
      return FailureOn(path, errno);
    }
    struct stat named {};
    if (Sys().lstat(path.c_str(), &named) != 0) {
      return errno == ENOENT ? Status::kFileNotFound : PosixError(errno);
    }
    if (!FormerLock(named)) {
      return Status::kPermissionDenied;
    }
    opened = Opened::kTaken;
    file.Reset(OpenPastLeases(path, O_RDWR));
    if (file.get() < 0 && (errno == EACCES || errno == EPERM)) {
      opened = Opened::kReadOnly;
      file.Reset(OpenPastLeases(path, O_RDONLY));
    }
    if (file.get() < 0) {
      if (errno == EWOULDBLOCK) {
        return Status::kInUse;  // another program holds it past the bound
      }
      return errno == ENOENT ? Status::kFileNotFound : PosixError(errno);
    }
  }
  if (Sys().fstat(file.get(), &held) != 0) {
    return PosixError(errno);
  }
  // Checked again on what was opened: the name may have changed hands.
  return FormerLock(held) ? Status::kOk : Status::kPermissionDenied;
}

// Locks the first byte of `file`: for writing, the run's hold; for reading,
// on a former run's lock this run may not write, which no run then holds.
Status LockFirstByte(int file, short type) {
  struct flock first_byte {};
  first_byte.l_type = type;
  first_byte.l_whence = SEEK_SET;
  first_byte.l_start = 0;
  first_byte.l_len = 1;
  if (Sys().fcntl_lock(file, F_OFD_SETLK, &first_byte) != 0) {
    return errno == EAGAIN || errno == EACCES ? Status::kInUse : PosixError(errno);
  }
  return Status::kOk;
}

class PosixStoreLock final : public StoreLock {
 public:
  PosixStoreLock(std::string path, int descriptor, const struct stat& entry)
      : path_(std::move(path)), descriptor_(descriptor), entry_(entry) {}
  PosixStoreLock(const PosixStoreLock&) = delete;
  PosixStoreLock& operator=(const PosixStoreLock&) = delete;
  PosixStoreLock(PosixStoreLock&&) = delete;
  PosixStoreLock& operator=(PosixStoreLock&&) = delete;

  // The file goes while it is still the one locked here, and only then is
  // the lock released: a run that opened it meanwhile finds, once it has the
  // lock, that the name no longer names its file, and opens the name anew.
  // What cannot be removed stays, holding nothing, for the next run.
  ~PosixStoreLock() override {
    struct stat now {};
    if (Sys().lstat(path_.c_str(), &now) == 0 && SameFile(now, entry_)) {
      (void)Sys().unlink(path_.c_str());
    }
    (void)Sys().close(descriptor_);
  }

 private:
  std::string path_;
  int descriptor_;
  struct stat entry_;
};

}  // namespace

Status PosixFileSystem::LockStore(const std::string& folder, std::unique_ptr<StoreLock>& lock) {
  lock.reset();
  // The folders may be named as the system allows, a wildcard included: the
  // lock's own name is fixed.
  if (folder.empty() || folder.back() != '/') {
    return Status::kBadFileName;
  }
  // The store's folder in any letter case (DATA/ may be data/), as every
  // file of the store is found; the lock's file by its own spelling alone.
  std::string store = folder;
  mode_t rights = 0;
  Status inherited = CreationMode(store, 0666, rights);
  if (inherited == Status::kPathNotFound) {
    std::string found;
    const Status search =
        listings_.FindOtherSpelling(std::string(WithoutFinalSeparators(folder)), found);
    if (!Ok(search)) {
      return search == Status::kFileNotFound ? Status::kPathNotFound : search;
    }
    store = found + "/";
    inherited = CreationMode(store, 0666, rights);
  }
  if (!Ok(inherited)) {
    return inherited;
  }
  const std::string path = store + std::string(kStoreLockName);
  for (int opening = 0; opening < kOpenings; ++opening) {
    // Made when missing; never emptied, and never one that holds bytes.
    Descriptor file(-1);
    Opened opened = Opened::kMade;
    struct stat held {};
    const Status open = OpenLockFile(path, rights, file, opened, held);
    if (open == Status::kFileNotFound) {
      continue;  // removed by the run that held it: opened anew
    }
    if (!Ok(open)) {
      return open;
    }
    const Status locked =
        LockFirstByte(file.get(), opened == Opened::kReadOnly ? F_RDLCK : F_WRLCK);
    if (!Ok(locked)) {
      return locked;
    }
    struct stat named {};
    if (Sys().lstat(path.c_str(), &named) != 0) {
      if (errno == ENOENT) {
        continue;  // removed by the run that held it: opened anew
      }
      return PosixError(errno);
    }
    if (!SameFile(named, held)) {
      continue;  // removed and made anew by another run meanwhile
    }
    if (opened == Opened::kReadOnly) {
      // A former run's lock that no run holds, which this run may not write
      // (a run of root left it): its name is removed while the read lock
      // keeps every run from taking it, and this run makes its own. Where
      // the folder forbids that, the failure is the folder's.
      if (Sys().unlink(path.c_str()) != 0) {
        return PosixError(errno);
      }
      continue;
    }
    lock = std::make_unique<PosixStoreLock>(path, file.Release(), held);
    return Status::kOk;
  }
  return Status::kInUse;
}

}  // namespace crustora::platform::posix
