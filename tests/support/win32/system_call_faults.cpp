#include "support/win32/system_call_faults.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <utility>

namespace crustora::test::win32 {

using platform::win32::Sys;

namespace {

SystemCallFaults* g_active = nullptr;

}  // namespace

std::string_view Win32CallName(Win32Call call) {
  switch (call) {
    case Win32Call::kGetModuleFileName:
      return "GetModuleFileNameW";
    case Win32Call::kGetFileAttributes:
      return "GetFileAttributesW";
    case Win32Call::kCreateDirectory:
      return "CreateDirectoryW";
    case Win32Call::kCreateFile:
      return "CreateFileW";
    case Win32Call::kCloseHandle:
      return "CloseHandle";
    case Win32Call::kReadFile:
      return "ReadFile";
    case Win32Call::kWriteFile:
      return "WriteFile";
    case Win32Call::kGetFileSizeEx:
      return "GetFileSizeEx";
    case Win32Call::kFindFirstFile:
      return "FindFirstFileW";
    case Win32Call::kFindClose:
      return "FindClose";
    case Win32Call::kDeleteFile:
      return "DeleteFileW";
    case Win32Call::kMultiByteToWideChar:
      return "MultiByteToWideChar";
    case Win32Call::kWideCharToMultiByte:
      return "WideCharToMultiByte";
    case Win32Call::kMoveFileEx:
      return "MoveFileExW";
    case Win32Call::kFlushFileBuffers:
      return "FlushFileBuffers";
    case Win32Call::kFindNextFile:
      return "FindNextFileW";
  }
  return "unknown";
}

std::string Win32ErrorName(DWORD error) {
  switch (error) {
#define CRUSTORA_ERROR_NAME(code) \
  case code:                      \
    return #code;
    CRUSTORA_ERROR_NAME(ERROR_SUCCESS)
    CRUSTORA_ERROR_NAME(ERROR_FILE_NOT_FOUND)
    CRUSTORA_ERROR_NAME(ERROR_PATH_NOT_FOUND)
    CRUSTORA_ERROR_NAME(ERROR_TOO_MANY_OPEN_FILES)
    CRUSTORA_ERROR_NAME(ERROR_ACCESS_DENIED)
    CRUSTORA_ERROR_NAME(ERROR_INVALID_HANDLE)
    CRUSTORA_ERROR_NAME(ERROR_NOT_ENOUGH_MEMORY)
    CRUSTORA_ERROR_NAME(ERROR_WRITE_PROTECT)
    CRUSTORA_ERROR_NAME(ERROR_NOT_READY)
    CRUSTORA_ERROR_NAME(ERROR_CRC)
    CRUSTORA_ERROR_NAME(ERROR_SHARING_VIOLATION)
    CRUSTORA_ERROR_NAME(ERROR_LOCK_VIOLATION)
    CRUSTORA_ERROR_NAME(ERROR_HANDLE_EOF)
    CRUSTORA_ERROR_NAME(ERROR_HANDLE_DISK_FULL)
    CRUSTORA_ERROR_NAME(ERROR_UNEXP_NET_ERR)
    CRUSTORA_ERROR_NAME(ERROR_INVALID_PARAMETER)
    CRUSTORA_ERROR_NAME(ERROR_DISK_FULL)
    CRUSTORA_ERROR_NAME(ERROR_INSUFFICIENT_BUFFER)
    CRUSTORA_ERROR_NAME(ERROR_ALREADY_EXISTS)
    CRUSTORA_ERROR_NAME(ERROR_FILE_EXISTS)
    CRUSTORA_ERROR_NAME(ERROR_NO_MORE_FILES)
    CRUSTORA_ERROR_NAME(ERROR_NO_UNICODE_TRANSLATION)
#undef CRUSTORA_ERROR_NAME
    default:
      return "error " + std::to_string(error);
  }
}

std::string Describe(const Win32Fault& fault) {
  std::string text = "call " + std::to_string(fault.occurrence);
  if (fault.call.has_value()) text = std::string(Win32CallName(*fault.call)) + " " + text;
  return text + " fails with " + Win32ErrorName(fault.error);
}

// The entries installed in the table. Each counts its call, then either fails
// it as its API fails or forwards it to the entry it replaced.
struct SystemCallFaults::Hooks {
  static SystemCallFaults& Self() { return *g_active; }

  static DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kGetModuleFileName, {})) {
      self.Inject(*error);
      return 0;
    }
    if (module != nullptr || self.executable_path_.empty()) {
      const DWORD length = self.saved_.GetModuleFileNameW(module, name, size);
      self.End(length == 0);
      return length;
    }
    // As Windows answers: the path cut to fit with its NUL, and the whole
    // buffer's size with ERROR_INSUFFICIENT_BUFFER when it did not fit.
    const std::wstring& path = self.executable_path_;
    if (size == 0) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      self.End(false);
      return 0;
    }
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::wmemcpy(name, path.data(), copied);
    name[copied] = L'\0';
    if (copied < path.size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      self.End(false);
      return size;
    }
    SetLastError(ERROR_SUCCESS);
    self.End(false);
    return static_cast<DWORD>(copied);
  }

  static DWORD WINAPI GetFileAttributesW(LPCWSTR name) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kGetFileAttributes, name)) {
      self.Inject(*error);
      return INVALID_FILE_ATTRIBUTES;
    }
    const DWORD attributes = self.saved_.GetFileAttributesW(name);
    self.End(attributes == INVALID_FILE_ATTRIBUTES);
    return attributes;
  }

  static BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kCreateDirectory, name)) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL made = self.saved_.CreateDirectoryW(name, security);
    self.End(made == FALSE);
    return made;
  }

  static HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                   HANDLE template_file) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kCreateFile, name)) {
      self.Inject(*error);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE file =
        self.saved_.CreateFileW(name, access, share, security, disposition, flags, template_file);
    self.End(file == INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) self.Track(file, name);
    return file;
  }

  // A failed close still releases the handle, as a close that reports a
  // write the system could not complete does; a handle left open would keep
  // the file from being deleted for the rest of the run.
  static BOOL WINAPI CloseHandle(HANDLE handle) {
    SystemCallFaults& self = Self();
    const std::wstring path = self.PathOf(handle);
    self.handles_.erase(handle);
    if (const auto error = self.Begin(Win32Call::kCloseHandle, path)) {
      (void)self.saved_.CloseHandle(handle);
      self.Inject(*error);
      return FALSE;
    }
    const BOOL closed = self.saved_.CloseHandle(handle);
    self.End(closed == FALSE);
    return closed;
  }

  static BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                              LPOVERLAPPED overlapped) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kReadFile, self.PathOf(file))) {
      if (read != nullptr) *read = 0;
      self.Inject(*error);
      return FALSE;
    }
    const BOOL done = self.saved_.ReadFile(file, buffer, size, read, overlapped);
    self.End(done == FALSE);
    return done;
  }

  static BOOL WINAPI WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                               LPOVERLAPPED overlapped) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kWriteFile, self.PathOf(file))) {
      if (written != nullptr) *written = 0;
      self.Inject(*error);
      return FALSE;
    }
    const BOOL done = self.saved_.WriteFile(file, data, size, written, overlapped);
    self.End(done == FALSE);
    return done;
  }

  static BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kGetFileSizeEx, self.PathOf(file))) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL done = self.saved_.GetFileSizeEx(file, size);
    self.End(done == FALSE);
    return done;
  }

  static HANDLE WINAPI FindFirstFileW(LPCWSTR name, LPWIN32_FIND_DATAW found) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kFindFirstFile, name)) {
      self.Inject(*error);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE search = self.saved_.FindFirstFileW(name, found);
    self.End(search == INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) self.Track(search, name);
    return search;
  }

  // Like CloseHandle: a failed FindClose still ends the search.
  static BOOL WINAPI FindClose(HANDLE search) {
    SystemCallFaults& self = Self();
    const std::wstring path = self.PathOf(search);
    self.handles_.erase(search);
    if (const auto error = self.Begin(Win32Call::kFindClose, path)) {
      (void)self.saved_.FindClose(search);
      self.Inject(*error);
      return FALSE;
    }
    const BOOL closed = self.saved_.FindClose(search);
    self.End(closed == FALSE);
    return closed;
  }

  static BOOL WINAPI DeleteFileW(LPCWSTR name) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kDeleteFile, name)) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL deleted = self.saved_.DeleteFileW(name);
    self.End(deleted == FALSE);
    return deleted;
  }

  static BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kMoveFileEx, from)) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL moved = self.saved_.MoveFileExW(from, to, flags);
    self.End(moved == FALSE);
    return moved;
  }

  static BOOL WINAPI FlushFileBuffers(HANDLE file) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kFlushFileBuffers, self.PathOf(file))) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL flushed = self.saved_.FlushFileBuffers(file);
    self.End(flushed == FALSE);
    return flushed;
  }

  static BOOL WINAPI FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW found) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kFindNextFile, self.PathOf(search))) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL next = self.saved_.FindNextFileW(search, found);
    self.End(next == FALSE);
    return next;
  }

  static int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH text, int length,
                                        LPWSTR wide, int wide_length) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kMultiByteToWideChar, {})) {
      self.Inject(*error);
      return 0;
    }
    const int converted =
        self.saved_.MultiByteToWideChar(code_page, flags, text, length, wide, wide_length);
    self.End(converted == 0);
    return converted;
  }

  static int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_length,
                                        LPSTR text, int length, LPCCH default_char,
                                        LPBOOL used_default) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Win32Call::kWideCharToMultiByte, {})) {
      self.Inject(*error);
      return 0;
    }
    const int converted = self.saved_.WideCharToMultiByte(code_page, flags, wide, wide_length, text,
                                                          length, default_char, used_default);
    self.End(converted == 0);
    return converted;
  }
};

SystemCallFaults::SystemCallFaults() : saved_(Sys()) {
  if (g_active != nullptr) std::abort();  // one at a time: the entries know one owner
  g_active = this;
  Sys() = platform::win32::SystemCalls{
      .GetModuleFileNameW = Hooks::GetModuleFileNameW,
      .GetFileAttributesW = Hooks::GetFileAttributesW,
      .CreateDirectoryW = Hooks::CreateDirectoryW,
      .CreateFileW = Hooks::CreateFileW,
      .CloseHandle = Hooks::CloseHandle,
      .ReadFile = Hooks::ReadFile,
      .WriteFile = Hooks::WriteFile,
      .GetFileSizeEx = Hooks::GetFileSizeEx,
      .FindFirstFileW = Hooks::FindFirstFileW,
      .FindClose = Hooks::FindClose,
      .DeleteFileW = Hooks::DeleteFileW,
      .MoveFileExW = Hooks::MoveFileExW,
      .FlushFileBuffers = Hooks::FlushFileBuffers,
      .FindNextFileW = Hooks::FindNextFileW,
      .MultiByteToWideChar = Hooks::MultiByteToWideChar,
      .WideCharToMultiByte = Hooks::WideCharToMultiByte,
  };
}

SystemCallFaults::~SystemCallFaults() {
  Sys() = saved_;
  g_active = nullptr;
}

void SystemCallFaults::Reset() {
  fault_.reset();
  fired_ = false;
  limit_reached_ = false;
  per_call_.fill(0);
  log_.clear();
}

std::optional<DWORD> SystemCallFaults::Begin(Win32Call call, std::wstring path) {
  const std::size_t kind_count = ++per_call_[static_cast<std::size_t>(call)];
  Win32Event& event = log_.emplace_back();
  event.call = call;
  event.path = std::move(path);
  if (limit_ != 0 && log_.size() > limit_) {
    limit_reached_ = true;
    return ERROR_NOT_READY;
  }
  if (!fault_.has_value() || fired_ || fault_->occurrence == 0) return std::nullopt;
  const bool kind_matches = !fault_->call.has_value() || *fault_->call == call;
  const std::size_t position = fault_->call.has_value() ? kind_count : log_.size();
  if (!kind_matches || position != fault_->occurrence) return std::nullopt;
  fired_ = true;
  return fault_->error;
}

void SystemCallFaults::End(bool failed) {
  const DWORD error = GetLastError();
  Win32Event& event = log_.back();
  event.failed = failed;
  event.error = failed ? error : ERROR_SUCCESS;
  SetLastError(error);
}

void SystemCallFaults::Inject(DWORD error) {
  Win32Event& event = log_.back();
  event.failed = true;
  event.error = error;
  event.injected = true;
  SetLastError(error);
}

std::wstring SystemCallFaults::PathOf(HANDLE handle) const {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? std::wstring() : it->second;
}

}  // namespace crustora::test::win32
