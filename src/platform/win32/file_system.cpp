#include "platform/win32/file_system.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_name.h"
#include "platform/win32/error.h"
#include "platform/win32/file.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/text.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

namespace {

// The longest path the system can hand back (UNICODE_STRING), in characters.
constexpr std::size_t kLongestPath = 32767;

}  // namespace

std::string Win32FileSystem::ExecutablePath() {
  // Whole, however long: the buffer starts at the suite's usual 128
  // characters and grows until the path fits with its NUL. As the user knows
  // it: a path the system gives in the long form comes without it, so that
  // the folders built on it, and the boxes that name them, are the user's
  // (every call puts the form back: WidePath).
  std::wstring path(128, L'\0');
  while (true) {
    const DWORD length =
        Sys().GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Utf8Path(UserForm(path));
    }
    if (path.size() > kLongestPath) return {};
    path.resize(path.size() * 2);
  }
}

std::int32_t Win32FileSystem::Exist(const std::string& path) {
  // A path the system cannot convert is not looked at: it answers missing,
  // and a folder it names then fails to be made, not made elsewhere.
  const std::string_view name = FileNameOf(path);
  if (IsDeviceNul(name)) {
    // "folder\NUL" asks about the folder. Windows finds the device NUL in
    // any folder, present or not, so the folder itself is looked at.
    std::wstring folder;
    if (!WidePath(path.substr(0, path.size() - name.size()), folder)) return 0;
    if (folder.empty()) folder = L".";
    const DWORD attributes = Sys().GetFileAttributesW(folder.c_str());
    return (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
               ? -1
               : 0;
  }
  std::wstring wide;
  if (!WidePath(path, wide)) return 0;
  return Sys().GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES ? -1 : 0;
}

Status Win32FileSystem::CreateFolder(const std::string& path) {
  // One level; the trailing backslash stays on the path.
  std::wstring wide;
  if (!WidePath(path, wide)) return Status::kOther;
  if (Sys().CreateDirectoryW(wide.c_str(), nullptr) == FALSE) return LastError();
  return Status::kOk;
}

Status Win32FileSystem::OpenFile(const std::string& path, OpenMode mode,
                                 std::unique_ptr<File>& file) {
  file.reset();
  if (IsBadFileName(FileNameOf(path))) return Status::kBadFileName;
  std::wstring wide;
  if (!WidePath(path, wide)) return Status::kOther;
  DWORD disposition = OPEN_ALWAYS;
  if (mode == OpenMode::kOpenExisting) disposition = OPEN_EXISTING;
  if (mode == OpenMode::kCreateNew) disposition = CREATE_NEW;
  HANDLE handle = Sys().CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file = std::make_unique<Win32File>(handle);
  return Status::kOk;
}

Status Win32FileSystem::FindEntry(const std::string& path, EntryAttributes& found) {
  found = {};
  // An exact name only: a wildcard would let the search report another entry.
  if (IsBadFileName(FileNameOf(path))) return Status::kBadFileName;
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
  if (IsBadFileName(FileNameOf(path))) return Status::kBadFileName;
  std::wstring wide;
  if (!WidePath(path, wide)) return Status::kOther;
  // What the suite leaves in place is refused: the system's own deletion
  // would remove a hidden or system file. The read-only attribute is left
  // alone too (the system refuses such a file).
  EntryAttributes found;
  const Status search = FindEntry(path, found);
  if (!Ok(search)) return search;
  if (found.folder || found.hidden || found.system) return Status::kPermissionDenied;
  if (Sys().DeleteFileW(wide.c_str()) == FALSE) return LastError();
  return Status::kOk;
}

Status Win32FileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (IsBadFileName(FileNameOf(from)) || IsBadFileName(FileNameOf(to))) {
    return Status::kBadFileName;
  }
  std::wstring wide_from;
  std::wstring wide_to;
  if (!WidePath(from, wide_from) || !WidePath(to, wide_to)) return Status::kOther;
  // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that is
  // taken; MOVEFILE_WRITE_THROUGH returns once the new name is on the disk.
  if (Sys().MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH) == FALSE) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return Status::kFileExists;
    return Failure(error);
  }
  return Status::kOk;
}

Status Win32FileSystem::FlushFolder(const std::string& folder) {
  std::wstring wide;
  if (folder.empty() || HoldsWildcard(folder) || !WidePath(folder, wide)) {
    return Status::kBadFileName;
  }
  // A folder handle flushes only when opened for writing: for reading alone
  // the system refuses it (access denied).
  HANDLE handle = Sys().CreateFileW(wide.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const Status flushed = Sys().FlushFileBuffers(handle) != FALSE ? Status::kOk : LastError();
  const Status closed = Sys().CloseHandle(handle) != FALSE ? Status::kOk : LastError();
  return Ok(flushed) ? closed : flushed;
}

Status Win32FileSystem::ListNames(const std::string& folder, std::string_view prefix,
                                  std::vector<std::string>& names) {
  names.clear();
  // The only wildcard the search sees is the one added here: the folder and
  // the prefix are taken as names, never as patterns.
  if (folder.empty() || HoldsWildcard(folder) || HoldsWildcard(prefix) ||
      prefix.find_first_of("\\/:") != std::string_view::npos) {
    return Status::kBadFileName;
  }
  std::wstring pattern;
  if (!WidePath(folder + std::string(prefix) + "*", pattern)) return Status::kOther;
  WIN32_FIND_DATAW entry{};
  HANDLE search = Sys().FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // No entry of that form: an empty listing, not a failure.
    return error == ERROR_FILE_NOT_FOUND ? Status::kOk : Failure(error);
  }
  Status status = Status::kOk;
  while (true) {
    // The pattern matches short (8.3) names too: the caller checks the long
    // name it gets here.
    names.push_back(Utf8Path(entry.cFileName));
    if (Sys().FindNextFileW(search, &entry) == FALSE) {
      const DWORD error = GetLastError();
      if (error != ERROR_NO_MORE_FILES) {
        status = Failure(error);
        names.clear();
      }
      break;
    }
  }
  Sys().FindClose(search);
  return status;
}

}  // namespace crustora::platform::win32
