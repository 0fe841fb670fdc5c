#include "platform/posix/error.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/paths.h"
#include "platform/posix/system_calls.h"
#include "platform/posix/trail.h"
#include "platform/system_call.h"

namespace crustora::platform::posix {

namespace {

Status StatusOf(int error) {
  switch (error) {
    case 0:
      return Status::kOk;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return Status::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:  // Windows refuses to open a folder as a file: access denied
    case EBUSY:
    case ETXTBSY:
    case ELOOP:        // a symbolic link where a file is opened without following links
    case EWOULDBLOCK:  // an open another program's lease held up past the bound: held
      return Status::kPermissionDenied;
    case ENOMEM:
    case ENOBUFS:
      return Status::kOutOfMemory;
    case EMFILE:
    case ENFILE:
      return Status::kOutOfHandles;
    case EROFS:
      return Status::kReadOnlyMedium;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Status::kDiskFull;
    default:  // EEXIST (folder already exists), EIO and the rest
      return Status::kOther;
  }
}

}  // namespace

Status PosixError(int error) { return PosixErrorOf(LastCallMade(), error); }

Status PosixErrorOf(const CallMade& made, int error) {
  const Status status = StatusOf(error);
  if (error != 0) {
    NoteFailure(made, error, status);
  }
  return status;
}

CallMade CallOn(std::string_view name, std::string_view path) {
  CallMade made;
  made.name = name;
  made.path_length = std::min(path.size(), made.path_room.size());
  std::copy_n(path.begin(), made.path_length, made.path_room.begin());
  return made;
}

Status FailureOn(const std::string& path, int error) {
  if (error != ENOENT) {
    return PosixError(error);
  }
  // The noted call is the one that failed until the folder is looked at.
  const CallMade failed = LastCallMade();
  struct stat folder {};
  if (Sys().stat(FolderOf(path).c_str(), &folder) == 0) {
    if (S_ISDIR(folder.st_mode)) {
      return Status::kFileNotFound;  // an answer: no line
    }
    return PosixErrorOf(failed, error);
  }
  return PosixError(errno);  // ENOENT, ENOTDIR: kPathNotFound
}

Status NamingFailureOn(const std::string& path, int error) {
  if (error == EEXIST) {
    return Status::kFileExists;  // an answer: no line
  }
  return FailureOn(path, error);
}

}  // namespace crustora::platform::posix
