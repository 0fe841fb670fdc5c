#include "platform/posix/posix_error.h"

#include <cerrno>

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
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Status::kDiskFull;
    default:  // EEXIST (folder already exists), EIO, EMFILE and the rest
      return Status::kOther;
  }
}

}  // namespace crustora::platform::posix
