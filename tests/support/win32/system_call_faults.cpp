#include "support/win32/system_call_faults.h"

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/system_call.h"
#include "platform/win32/system_calls.h"

namespace crustora::test::win32 {

using platform::ForEachSystemCall;
using platform::ReplaceSystemCall;
using platform::RestoreSystemCalls;
using platform::win32::Sys;

namespace {

SystemCallFaults* g_active = nullptr;

}  // namespace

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
  if (fault.call.has_value()) text = std::string(*fault.call) + " " + text;
  return text + " fails with " + Win32ErrorName(fault.error);
}

// The hooks, one a row, each named as its row. Each counts its call, then
// either fails it as its API fails or forwards it to the system's own
// function.
struct SystemCallFaults::Hooks {
  static SystemCallFaults& Self() { return *g_active; }

  static DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().GetModuleFileNameW.name, {})) {
      self.Inject(*error);
      return 0;
    }
    if (module != nullptr || self.executable_path_.empty()) {
      const DWORD length = Sys().GetModuleFileNameW.real(module, name, size);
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
    if (const auto error = self.Begin(Sys().GetFileAttributesW.name, name)) {
      self.Inject(*error);
      return INVALID_FILE_ATTRIBUTES;
    }
    const DWORD attributes = Sys().GetFileAttributesW.real(name);
    self.End(attributes == INVALID_FILE_ATTRIBUTES);
    return attributes;
  }

  static BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().CreateDirectoryW.name, name)) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL made = Sys().CreateDirectoryW.real(name, security);
    self.End(made == FALSE);
    return made;
  }

  static HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                   LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                   HANDLE template_file) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().CreateFileW.name, name)) {
      self.Inject(*error);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE file =
        Sys().CreateFileW.real(name, access, share, security, disposition, flags, template_file);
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
    if (const auto error = self.Begin(Sys().CloseHandle.name, path)) {
      (void)Sys().CloseHandle.real(handle);
      self.Inject(*error);
      return FALSE;
    }
    const BOOL closed = Sys().CloseHandle.real(handle);
    self.End(closed == FALSE);
    return closed;
  }

  static BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                              LPOVERLAPPED overlapped) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().ReadFile.name, self.PathOf(file))) {
      if (read != nullptr) *read = 0;
      self.Inject(*error);
      return FALSE;
    }
    const BOOL done = Sys().ReadFile.real(file, buffer, size, read, overlapped);
    self.End(done == FALSE);
    return done;
  }

  static BOOL WINAPI WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                               LPOVERLAPPED overlapped) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().WriteFile.name, self.PathOf(file))) {
      if (written != nullptr) *written = 0;
      self.Inject(*error);
      return FALSE;
    }
    const BOOL done = Sys().WriteFile.real(file, data, size, written, overlapped);
    self.End(done == FALSE);
    return done;
  }

  static BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().GetFileSizeEx.name, self.PathOf(file))) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL done = Sys().GetFileSizeEx.real(file, size);
    self.End(done == FALSE);
    return done;
  }

  static HANDLE WINAPI FindFirstFileW(LPCWSTR name, LPWIN32_FIND_DATAW found) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().FindFirstFileW.name, name)) {
      self.Inject(*error);
      return INVALID_HANDLE_VALUE;
    }
    HANDLE search = Sys().FindFirstFileW.real(name, found);
    self.End(search == INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) self.Track(search, name);
    return search;
  }

  // Like CloseHandle: a failed FindClose still ends the search.
  static BOOL WINAPI FindClose(HANDLE search) {
    SystemCallFaults& self = Self();
    const std::wstring path = self.PathOf(search);
    self.handles_.erase(search);
    if (const auto error = self.Begin(Sys().FindClose.name, path)) {
      (void)Sys().FindClose.real(search);
      self.Inject(*error);
      return FALSE;
    }
    const BOOL closed = Sys().FindClose.real(search);
    self.End(closed == FALSE);
    return closed;
  }

  static BOOL WINAPI DeleteFileW(LPCWSTR name) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().DeleteFileW.name, name)) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL deleted = Sys().DeleteFileW.real(name);
    self.End(deleted == FALSE);
    return deleted;
  }

  static BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().MoveFileExW.name, from)) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL moved = Sys().MoveFileExW.real(from, to, flags);
    self.End(moved == FALSE);
    return moved;
  }

  static BOOL WINAPI FlushFileBuffers(HANDLE file) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().FlushFileBuffers.name, self.PathOf(file))) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL flushed = Sys().FlushFileBuffers.real(file);
    self.End(flushed == FALSE);
    return flushed;
  }

  static BOOL WINAPI FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW found) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().FindNextFileW.name, self.PathOf(search))) {
      self.Inject(*error);
      return FALSE;
    }
    const BOOL next = Sys().FindNextFileW.real(search, found);
    self.End(next == FALSE);
    return next;
  }

  static int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH text, int length,
                                        LPWSTR wide, int wide_length) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().MultiByteToWideChar.name, {})) {
      self.Inject(*error);
      return 0;
    }
    const int converted =
        Sys().MultiByteToWideChar.real(code_page, flags, text, length, wide, wide_length);
    self.End(converted == 0);
    return converted;
  }

  static int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_length,
                                        LPSTR text, int length, LPCCH default_char,
                                        LPBOOL used_default) {
    SystemCallFaults& self = Self();
    if (const auto error = self.Begin(Sys().WideCharToMultiByte.name, {})) {
      self.Inject(*error);
      return 0;
    }
    const int converted = Sys().WideCharToMultiByte.real(code_page, flags, wide, wide_length, text,
                                                         length, default_char, used_default);
    self.End(converted == 0);
    return converted;
  }
};

SystemCallFaults::SystemCallFaults() {
  if (g_active != nullptr) throw std::logic_error("one SystemCallFaults at a time");
  // The destructor restores the system's own functions: a row replaced
  // already would be lost.
  ForEachSystemCall(Sys(), [](const auto& row) {
    if (row.current != row.real) {
      throw std::logic_error("the row " + std::string(row.name) + " is replaced already");
    }
  });
  g_active = this;
  // The hook of each row is the function of Hooks named as the row.
  const auto install = [](std::string_view name, auto hook) {
    if (!ReplaceSystemCall(Sys(), name, hook)) {
      throw std::logic_error("no row " + std::string(name) + " takes the hook of that name");
    }
  };
#define CRUSTORA_HOOK(api) install(#api, &Hooks::api)
  try {
    CRUSTORA_HOOK(GetModuleFileNameW);
    CRUSTORA_HOOK(GetFileAttributesW);
    CRUSTORA_HOOK(CreateDirectoryW);
    CRUSTORA_HOOK(CreateFileW);
    CRUSTORA_HOOK(CloseHandle);
    CRUSTORA_HOOK(ReadFile);
    CRUSTORA_HOOK(WriteFile);
    CRUSTORA_HOOK(GetFileSizeEx);
    CRUSTORA_HOOK(FindFirstFileW);
    CRUSTORA_HOOK(FindClose);
    CRUSTORA_HOOK(DeleteFileW);
    CRUSTORA_HOOK(MoveFileExW);
    CRUSTORA_HOOK(FlushFileBuffers);
    CRUSTORA_HOOK(FindNextFileW);
    CRUSTORA_HOOK(MultiByteToWideChar);
    CRUSTORA_HOOK(WideCharToMultiByte);
  } catch (...) {
    RestoreSystemCalls(Sys());
    g_active = nullptr;
    throw;
  }
#undef CRUSTORA_HOOK
}

SystemCallFaults::~SystemCallFaults() {
  RestoreSystemCalls(Sys());
  g_active = nullptr;
}

void SystemCallFaults::Arm(const Win32Fault& fault) {
  if (fault.call.has_value() && !platform::HasSystemCall(Sys(), *fault.call)) {
    throw std::logic_error("a fault on " + std::string(*fault.call) + ", which is no row");
  }
  counter_.Arm(fault);
}

std::size_t SystemCallFaults::calls(std::string_view call) const {
  if (!platform::HasSystemCall(Sys(), call)) {
    throw std::logic_error("no row " + std::string(call) + " to count");
  }
  return counter_.calls(call);
}

std::optional<DWORD> SystemCallFaults::Begin(std::string_view call, std::wstring path) {
  Win32Event event;
  event.call = call;
  event.path = std::move(path);
  const std::optional<Win32Fault> fault = counter_.Count(std::move(event));
  if (!fault.has_value()) return std::nullopt;
  return fault->error;
}

void SystemCallFaults::End(bool failed) {
  const DWORD error = GetLastError();
  Win32Event& event = counter_.last();
  event.failed = failed;
  event.error = failed ? error : ERROR_SUCCESS;
  SetLastError(error);
}

void SystemCallFaults::Inject(DWORD error) {
  Win32Event& event = counter_.last();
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
