// The folder search and the deletion of one file.

#include <string>

#include "platform/win32/error.h"
#include "platform/win32/file_system.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/text.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

Status Win32FileSystem::FindEntry(const std::string& path, EntryAttributes& found) {
  // An exact name only: a wildcard would let the search report another entry.
  if (path.empty() || HasWildcard(path)) return Status::kBadFileName;
  // A path the system could not convert is not searched for: an empty one
  // would be reported as not there.
  std::wstring wide;
  if (!WidePath(path, wide)) return Status::kOther;
  WIN32_FIND_DATAW entry{};
  HANDLE search = Sys().FindFirstFileW(wide.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return LastError();
  Sys().FindClose(search);
  const DWORD attributes = entry.dwFileAttributes;
  found.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  found.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  found.system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  found.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return Status::kOk;
}

Status Win32FileSystem::DeleteFile(const std::string& path) {
  // The read-only attribute is left alone: such a file is refused and stays.
  if (path.empty() || HasWildcard(path)) return Status::kBadFileName;
  std::wstring wide;
  if (!WidePath(path, wide)) return Status::kOther;
  if (Sys().DeleteFileW(wide.c_str()) == FALSE) return LastError();
  return Status::kOk;
}

}  // namespace crustora::platform::win32
