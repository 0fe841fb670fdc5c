// The run's hold on a store: a lock on the first byte of the file
// RemoveSampleData.lock in the store's folder (LockFileEx). A lock on a
// file of a shared folder is held by the server for every workstation, and
// Windows releases it when the handle closes, and so when the process ends
// however it ends. Asked without waiting, it never holds a run up. The
// name holds only what a run made, as on POSIX.

#include <memory>
#include <string>

#include "platform/win32/error.h"
#include "platform/win32/file_system.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/text.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

namespace {

// Times a run opens the lock file anew when the file it locked had lost its
// name meanwhile. Past them another run is at work.
constexpr int kOpenings = 3;

class Win32StoreLock final : public StoreLock {
 public:
  Win32StoreLock(std::wstring path, HANDLE file) : path_(std::move(path)), file_(file) {}
  Win32StoreLock(const Win32StoreLock&) = delete;
  Win32StoreLock& operator=(const Win32StoreLock&) = delete;
  Win32StoreLock(Win32StoreLock&&) = delete;
  Win32StoreLock& operator=(Win32StoreLock&&) = delete;

  // Unlocked and closed, then removed unless another run has it open (it is
  // opened without delete sharing, so the system refuses the removal, and
  // that run removes it when it is done). What stays holds nothing.
  ~Win32StoreLock() override {
    OVERLAPPED first_byte{};
    (void)Sys().UnlockFileEx(file_, 0, 1, 0, &first_byte);
    (void)Sys().CloseHandle(file_);
    (void)Sys().DeleteFileW(path_.c_str());
  }

 private:
  std::wstring path_;
  HANDLE file_;
};

}  // namespace

Status Win32FileSystem::LockStore(const std::string& folder, std::unique_ptr<StoreLock>& lock) {
  lock.reset();
  if (folder.empty()) return Status::kBadFileName;
  std::wstring path;
  if (!WidePath(folder + std::string(kStoreLockName), path)) return Status::kOther;
  for (int opening = 0; opening < kOpenings; ++opening) {
    // A link at the name is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT),
    // never followed; a folder is refused by the open itself.
    HANDLE file = Sys().CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    // The name holds only what a run made: the file made just now, or one a
    // former run left, empty and of one link. Anything else there (a file
    // with bytes, a link of another file, a link to elsewhere) is never
    // locked, and stays as it was when the run ends. A file found at the name
    // is looked at before its first byte is locked, since a lock on a file of
    // the store would keep the suite's programs from reading it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      BY_HANDLE_FILE_INFORMATION entry{};
      if (Sys().GetFileInformationByHandle(file, &entry) == FALSE) {
        const Status failure = LastError();
        (void)Sys().CloseHandle(file);
        return failure;
      }
      if (entry.nNumberOfLinks != 1 || entry.nFileSizeHigh != 0 || entry.nFileSizeLow != 0 ||
          (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        (void)Sys().CloseHandle(file);
        return Status::kPermissionDenied;
      }
    }
    OVERLAPPED first_byte{};
    if (Sys().LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                         &first_byte) == FALSE) {
      const DWORD error = GetLastError();
      (void)Sys().CloseHandle(file);
      return error == ERROR_LOCK_VIOLATION ? Status::kInUse : Failure(error);
    }
    // The file locked must still be the one at the name. Windows refuses to
    // delete a file this run holds without delete sharing, but a file server
    // that keeps no share modes across its workstations lets a run that
    // ends remove it between this run's open and its lock, and a third run
    // then makes and locks a new one: the lock taken here would hold
    // nothing. A file with no name left, or one whose deletion is pending,
    // is let go and the name opened anew.
    FILE_STANDARD_INFO standard{};
    if (Sys().GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof(standard)) ==
        FALSE) {
      const DWORD error = GetLastError();
      (void)Sys().CloseHandle(file);
      return Failure(error);
    }
    if (standard.NumberOfLinks == 0 || standard.DeletePending != FALSE) {
      (void)Sys().CloseHandle(file);
      continue;
    }
    lock = std::make_unique<Win32StoreLock>(std::move(path), file);
    return Status::kOk;
  }
  return Status::kInUse;
}

}  // namespace crustora::platform::win32
