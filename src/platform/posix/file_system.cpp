#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "platform/posix/dos_attributes.h"
#include "platform/posix/file.h"
#include "platform/posix/paths.h"
#include "platform/posix/posix_error.h"
#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

bool ReadOnly(const struct stat& entry) { return (entry.st_mode & kAnyWrite) == 0; }

// Refuses what Windows would refuse to open or delete as a file: a folder,
// and a file with the read-only attribute. Checked here rather than left to
// the system because root may write any file.
Status RefuseAsFile(const struct stat& entry) {
  if (S_ISDIR(entry.st_mode) || ReadOnly(entry)) {
    return Status::kPermissionDenied;
  }
  return Status::kOk;
}

int OpenReadWrite(const std::string& path, int extra_flags) {
  for (;;) {
    const int descriptor = Sys().open(path.c_str(), O_RDWR | O_CLOEXEC | extra_flags, 0666);
    if (descriptor >= 0 || errno != EINTR) {
      return descriptor;
    }
  }
}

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
    target = path;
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

Status StatAnyCase(const std::string& path, std::string& target, struct stat& entry) {
  return TryAnyCase(path, target, [&entry](const std::string& name) {
    return Sys().stat(name.c_str(), &entry) == 0;
  });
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
    return IsDirectory(FolderOf(path)) ? -1 : 0;
  }
  std::string target;
  struct stat entry {};
  return Ok(StatAnyCase(path, target, entry)) ? -1 : 0;
}

Status PosixFileSystem::CreateFolder(const std::string& path) {
  if (Sys().mkdir(path.c_str(), 0777) == 0) {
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
  Status status = OpenAnyCase(path, target, descriptor);
  bool created = false;
  // Only a folder searched and found without the name gets a new file: after
  // a search that failed, a file of another spelling may be there.
  if (status == Status::kFileNotFound && mode == OpenMode::kOpenAlways) {
    descriptor = OpenReadWrite(target, O_CREAT | O_EXCL);
    created = descriptor >= 0;
    if (descriptor < 0 && errno == EEXIST) {
      descriptor = OpenReadWrite(target, 0);
    }
    status = descriptor >= 0 ? Status::kOk : FailureOn(target, errno);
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
    const Status refused = RefuseAsFile(entry);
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
  std::uint32_t attributes = 0;
  const Status read = ReadDosAttributes(target, attributes);
  if (!Ok(read)) {
    return read;
  }
  found.folder = S_ISDIR(entry.st_mode);
  found.read_only = ReadOnly(entry);
  found.hidden = (attributes & kDosHidden) != 0;
  found.system = (attributes & kDosSystem) != 0;
  return Status::kOk;
}

Status PosixFileSystem::DeleteFile(const std::string& path) {
  std::string target;
  struct stat entry {};
  const Status search = StatAnyCase(path, target, entry);
  if (!Ok(search)) {
    return search;
  }
  const Status refused = RefuseAsFile(entry);
  if (!Ok(refused)) {
    return refused;
  }
  if (Sys().unlink(target.c_str()) != 0) {
    return FailureOn(target, errno);
  }
  return Status::kOk;
}

}  // namespace crustora::platform::posix
