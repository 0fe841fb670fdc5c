#include "platform/win32/error.h"

#include "platform/system_call.h"
#include "platform/win32/trail.h"

namespace crustora::platform::win32 {

namespace {

Status StatusOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return Status::kOk;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
      return Status::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Status::kPathNotFound;
    case ERROR_INVALID_NAME:
      return Status::kBadFileName;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return Status::kPermissionDenied;
    case ERROR_FILE_EXISTS:  // a new file asked for (CREATE_NEW) where one is
      return Status::kFileExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Status::kDiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Status::kOutOfMemory;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Status::kOutOfHandles;
    case ERROR_WRITE_PROTECT:
      return Status::kReadOnlyMedium;
    default:
      // Device not ready, media errors, a folder that already exists, ...
      return Status::kOther;
  }
}

}  // namespace

Status WindowsError(DWORD error) { return StatusOf(error); }

Status Failure(DWORD error) {
  const Status translated = StatusOf(error);
  const Status status = translated == Status::kOk ? Status::kOther : translated;
  // A file that is not there, or a name taken, is an answer, not a failure.
  if (status != Status::kFileNotFound && status != Status::kFileExists) {
    NoteFailure(LastCallMade(), error, status);
  }
  return status;
}

Status LastError() { return Failure(GetLastError()); }

}  // namespace crustora::platform::win32
