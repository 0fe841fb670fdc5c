#include "platform/posix/error.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/paths.h"
#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

Status PosixError(int error) {
  switch (error) {
    case 0:
      return Status::kOk;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return Status::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // Windows refuses to open a folder as a file: access denied
    case EBUSY:
    case ETXTBSY:
    case ELOOP:  // a symbolic link where a file is opened without following links
      return Status::kPermissionDenied;
    case ENOMEM:
    case ENOBUFS:
      return Status::kOutOfMemory;
    case EMFILE:
    case ENFILE:
      return Status::kOutOfHandles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Status::kDiskFull;
    default:  // EEXIST (folder already exists), EIO and the rest
      return Status::kOther;
  }
}

Status FailureOn(const std::string& path, int error) {
  if (error != ENOENT) {
    return PosixError(error);
  }
  struct stat folder {};
  if (Sys().stat(FolderOf(path).c_str(), &folder) == 0) {
    return S_ISDIR(folder.st_mode) ? Status::kFileNotFound : Status::kPathNotFound;
  }
  return PosixError(errno);  // ENOENT, ENOTDIR: kPathNotFound
}

Status NamingFailureOn(const std::string& path, int error) {
  return error == EEXIST ? Status::kFileExists : FailureOn(path, error);
}

}  // namespace crustora::platform::posix
