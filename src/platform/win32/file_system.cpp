#include "platform/win32/file_system.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_name.h"
#include "platform/win32/error.h"
#include "platform/win32/file.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/text.h"
#include "platform/win32/trail.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

namespace {

// The longest path the system can hand back (UNICODE_STRING), in characters.
constexpr std::size_t kLongestPath = 32767;

// The answer to a failed open or flush of a folder (`error`): where the
// system says it cannot flush the folder (a file system or a server without
// that flush: ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED,
// ERROR_INVALID_PARAMETER; or, for its open, `cannot` set), its names stay
// as the system keeps them, as on a system without that flush: the run goes
// on as after a flush, and the trail says why nothing more was done. Any
// other failure (a failing disk, a full one) is the flush's failure.
Status FolderFlushFailure(DWORD error, bool cannot) {
  const Status failure = Failure(error);
  cannot = cannot || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_PARAMETER;
  if (!cannot) return failure;
  SeamTrail::Report(failure);  // the seam reports no failure: the line is written here
  return Status::kOk;
}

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
  // A path the system could not convert is not looked up: an empty one
  // would be reported as not there.
  std::wstring wide;
  if (!WidePath(path, wide)) return Status::kOther;
  // The entry's own attributes (a link's, never its target's) in one call,
  // where a folder search would take a second to end the search.
  const DWORD attributes = Sys().GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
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
  // Decided on the file held open: it is opened for deletion, its
  // attributes are read from that handle, and that file is marked for
  // deletion on it. While the handle is open, without delete sharing, no
  // other program can move, delete or save over it (the system refuses with
  // access denied), so the file checked is the one deleted. The entry itself
  // is opened, a link as a link (its target is never touched) and a folder
  // as a folder, shared for reading and writing as the suite's programs
  // share their files: one that another program holds without delete
  // sharing stays (a sharing violation, kPermissionDenied).
  HANDLE file = Sys().CreateFileW(
      wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  Status status = Status::kOk;
  FILE_BASIC_INFO basic{};
  if (Sys().GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof(basic)) == FALSE) {
    status = LastError();
  } else if ((basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY)) != 0) {
    // What the suite leaves in place is refused: a folder, a hidden or a
    // system file (the system's own deletion would remove those two), and a
    // read-only file, which the system refuses too.
    status = Status::kPermissionDenied;
  } else {
    // Its one member, DeleteFile, whose name <windows.h> spells as a macro.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (Sys().SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                         sizeof(disposition)) == FALSE) {
      status = LastError();
    }
  }
  // The file goes as its last handle closes, whatever the close reports: a
  // failed close still releases the handle, and the deletion was decided.
  (void)Sys().CloseHandle(file);
  return status;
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
  // A folder is flushed on a handle opened with the least access a flush
  // needs, to add a file to it, as a file server asks for it, and with
  // backup semantics, which opening a folder takes. Where it cannot be so
  // opened (access denied), the system cannot flush it for this run.
  HANDLE handle = Sys().CreateFileW(wide.c_str(), FILE_ADD_FILE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return FolderFlushFailure(error, error == ERROR_ACCESS_DENIED);
  }
  const Status flushed = Sys().FlushFileBuffers(handle) != FALSE
                             ? Status::kOk
                             : FolderFlushFailure(GetLastError(), false);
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
