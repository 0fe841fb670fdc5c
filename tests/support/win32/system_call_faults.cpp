// The Win32 layer's harness below the seam: a line for every row of its
// table of system calls, and the hooks generated from them.

#include "support/system_call_faults.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>

#include "platform/system_call.h"
#include "platform/win32/system_calls.h"
#include "support/system_call_hooks.h"

namespace crustora::test {

namespace {

using platform::win32::Sys;
using platform::win32::SystemCalls;

// The Windows error codes each call can give. "Not found" is left out of the
// searches (FindFirstFileW) and the attribute look-ups (GetFileAttributesW):
// from the outside such a lie cannot be told from a file that is not there,
// so no program can be held to it. The end of the file (ERROR_HANDLE_EOF) is
// left out of ReadFile, and the end of a listing (ERROR_NO_MORE_FILES) out of
// FindNextFileW, for the same reason. The layer looks at no code of a failed
// conversion: one stands for all.
//
// A failed close still releases the handle, as a close that reports a write
// the system could not complete does, and a failed FindClose still ends the
// search: a handle left open would keep the file from being deleted for the
// rest of the run.
constexpr std::array kRows{
    HookedRow{"GetModuleFileNameW", 0, kErrors<ERROR_NOT_ENOUGH_MEMORY, ERROR_ACCESS_DENIED>},
    HookedRow{"GetFileAttributesW", kAllBits,
              kErrors<ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NOT_READY,
                      ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR>},
    HookedRow{"CreateDirectoryW", 0,
              kErrors<ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, ERROR_NOT_READY, ERROR_DISK_FULL,
                      ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR>},
    HookedRow{"CreateFileW", kAllBits,
              kErrors<ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NOT_READY, ERROR_CRC,
                      ERROR_TOO_MANY_OPEN_FILES, ERROR_DISK_FULL, ERROR_NOT_ENOUGH_MEMORY,
                      ERROR_UNEXP_NET_ERR, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND>},
    HookedRow{"CloseHandle", 0, kErrors<ERROR_INVALID_HANDLE, ERROR_DISK_FULL, ERROR_UNEXP_NET_ERR>,
              true},
    HookedRow{"ReadFile", 0,
              kErrors<ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION, ERROR_NOT_READY, ERROR_CRC,
                      ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR>},
    HookedRow{"WriteFile", 0,
              kErrors<ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION, ERROR_NOT_READY, ERROR_CRC,
                      ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL, ERROR_WRITE_PROTECT,
                      ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR>},
    HookedRow{"GetFileSizeEx", 0,
              kErrors<ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_NOT_ENOUGH_MEMORY,
                      ERROR_UNEXP_NET_ERR>},
    HookedRow{"FindFirstFileW", kAllBits,
              kErrors<ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_CRC, ERROR_TOO_MANY_OPEN_FILES,
                      ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR>},
    HookedRow{"FindClose", 0, kErrors<ERROR_INVALID_HANDLE, ERROR_UNEXP_NET_ERR>, true},
    HookedRow{
        "DeleteFileW", 0,
        kErrors<ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NOT_READY, ERROR_WRITE_PROTECT,
                ERROR_UNEXP_NET_ERR, ERROR_NOT_ENOUGH_MEMORY, ERROR_FILE_NOT_FOUND>},
    // A name taken meanwhile (ERROR_ALREADY_EXISTS) among the rest.
    HookedRow{"MoveFileExW", 0,
              kErrors<ERROR_ALREADY_EXISTS, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                      ERROR_NOT_READY, ERROR_WRITE_PROTECT, ERROR_DISK_FULL, ERROR_FILE_NOT_FOUND,
                      ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR>},
    // A flush the system cannot make (ERROR_INVALID_FUNCTION,
    // ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER), which the layer passes
    // over for a folder, among the failures of one it can.
    HookedRow{"FlushFileBuffers", 0,
              kErrors<ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_CRC, ERROR_IO_DEVICE,
                      ERROR_DISK_FULL, ERROR_UNEXP_NET_ERR, ERROR_INVALID_FUNCTION,
                      ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER>},
    HookedRow{"FindNextFileW", 0,
              kErrors<ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_NOT_ENOUGH_MEMORY,
                      ERROR_UNEXP_NET_ERR>},
    HookedRow{"GetFileInformationByHandleEx", 0,
              kErrors<ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, ERROR_NOT_READY,
                      ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR>},
    // A deletion the system refuses: a read-only file (ERROR_ACCESS_DENIED),
    // a folder that is not empty, a medium that cannot be written.
    HookedRow{"SetFileInformationByHandle", 0,
              kErrors<ERROR_ACCESS_DENIED, ERROR_DIR_NOT_EMPTY, ERROR_NOT_READY,
                      ERROR_WRITE_PROTECT, ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR>},
    // The store's lock held by another run (ERROR_LOCK_VIOLATION) among the rest.
    HookedRow{"LockFileEx", 0,
              kErrors<ERROR_LOCK_VIOLATION, ERROR_ACCESS_DENIED, ERROR_NOT_READY,
                      ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR>},
    HookedRow{"UnlockFileEx", 0, kErrors<ERROR_NOT_LOCKED, ERROR_UNEXP_NET_ERR>},
    HookedRow{
        "GetFileInformationByHandle", 0,
        kErrors<ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_INVALID_FUNCTION, ERROR_UNEXP_NET_ERR>},
    HookedRow{"MultiByteToWideChar", 0, kErrors<ERROR_NO_UNICODE_TRANSLATION>},
    HookedRow{"WideCharToMultiByte", 0, kErrors<ERROR_NO_UNICODE_TRANSLATION>},
    HookedRow{"GetFinalPathNameByHandleW", 0,
              kErrors<ERROR_INVALID_HANDLE, ERROR_PATH_NOT_FOUND, ERROR_NOT_ENOUGH_MEMORY>},
    // No text for the error (an unknown code), or no room for it.
    HookedRow{"FormatMessageW", 0, kErrors<ERROR_MR_MID_NOT_FOUND, ERROR_NOT_ENOUGH_MEMORY>},
    // Reports nothing: a failed one writes no line.
    HookedRow{"OutputDebugStringW", 0, kErrors<ERROR_NOT_ENOUGH_MEMORY>},
    // The event log refused (no rights to it, its service stopped) or full.
    HookedRow{"RegisterEventSourceW", 0, kErrors<ERROR_ACCESS_DENIED, RPC_S_SERVER_UNAVAILABLE>},
    HookedRow{"ReportEventW", 0, kErrors<ERROR_LOG_FILE_FULL, ERROR_ACCESS_DENIED>},
    HookedRow{"DeregisterEventSource", 0, kErrors<ERROR_INVALID_HANDLE>, true},
};
static_assert(LinesMatchRows(kRows, platform::win32::kSystemCallNames),
              "one line a row of the table, in its order, each with its errors");

// A call that reports a count of bytes moved reports none when it fails.
void ClearCount(HANDLE /*file*/, LPVOID /*buffer*/, DWORD /*size*/, LPDWORD count,
                LPOVERLAPPED /*overlapped*/) {
  if (count != nullptr) *count = 0;
}
void ClearCount(HANDLE /*file*/, LPCVOID /*data*/, DWORD /*size*/, LPDWORD count,
                LPOVERLAPPED /*overlapped*/) {
  if (count != nullptr) *count = 0;
}
template <typename... Arguments>
void ClearCount(Arguments... /*arguments*/) {}

// The paths the open file and search handles were opened with, while a
// harness lives.
std::map<HANDLE, std::filesystem::path>& Handles() {
  static std::map<HANDLE, std::filesystem::path> handles;
  return handles;
}

}  // namespace

const SystemError SystemCallFaults::kLimitError = ERROR_NOT_READY;

// The hook of the row at `Index` in Rows(): counts the call, then fails it
// as its API fails or forwards it to the system's own function.
struct SystemCallFaults::Hooks {
  template <std::size_t Index, typename Result, typename... Args>
  static Result WINAPI Call(Args... args) {
    auto& row = std::get<Index>(Sys().Rows());
    if (active_ == nullptr || HarnessCalls::active()) return row.real(args...);
    SystemCallFaults& self = *active_;
    const HookedRow& line = kRows[Index];
    std::filesystem::path path = PathIn(args...);
    if (line.releases_when_failing) Forget(args...);
    if (const std::optional<SystemError> error = self.Begin(row.name, std::move(path))) {
      if (line.releases_when_failing) (void)row.real(args...);
      ClearCount(args...);
      SetLastError(*error);
      if constexpr (std::is_void_v<Result>) {
        return;
      } else {
        return FailureValue<Result>(line.failure);
      }
    }
    if constexpr (std::is_void_v<Result>) {
      row.real(args...);
      self.End(false, 0);
      return;
    } else {
      return Counted(self, row, line, args...);
    }
  }

  template <typename Row, typename... Args>
  static auto Counted(SystemCallFaults& self, const Row& row, const HookedRow& line, Args... args) {
    using Result = decltype(row.real(args...));
    const Result result = Forward(row, args...);
    const DWORD error = GetLastError();
    const bool failed = result == FailureValue<Result>(line.failure);
    self.End(failed, error);
    if constexpr (std::is_same_v<Result, HANDLE>) {
      if (!failed) Handles()[result] = self.counter_.last().path;
    }
    SetLastError(error);
    return result;
  }

  template <std::size_t Index, typename Result, typename... Args>
  static auto For(Result(WINAPI* /*real*/)(Args...)) -> Result(WINAPI*)(Args...) {
    return &Call<Index, Result, Args...>;
  }

  // The path a call names: its first argument, when that is a path, or the
  // path its handle was opened with. None for no name (the event log's
  // server: this machine).
  template <typename... Rest>
  static std::filesystem::path PathIn(LPCWSTR name, Rest... /*rest*/) {
    return name != nullptr ? std::filesystem::path(name) : std::filesystem::path();
  }
  template <typename... Rest>
  static std::filesystem::path PathIn(HANDLE handle, Rest... /*rest*/) {
    const auto it = Handles().find(handle);
    return it == Handles().end() ? std::filesystem::path() : it->second;
  }
  template <typename... Arguments>
  static std::filesystem::path PathIn(Arguments... /*arguments*/) {
    return {};
  }

  // A handle closed, whether its close succeeds or fails, names no path.
  template <typename... Rest>
  static void Forget(HANDLE handle, Rest... /*rest*/) {
    Handles().erase(handle);
  }
  template <typename... Arguments>
  static void Forget(Arguments... /*arguments*/) {}

  template <typename Row, typename... Args>
  static auto Forward(const Row& row, Args... args) {
    return row.real(args...);
  }

  // The process's own executable is where the test says it is. As Windows
  // answers: the path cut to fit with its NUL, and the whole buffer's size
  // with ERROR_INSUFFICIENT_BUFFER when it did not fit.
  static DWORD Forward(const decltype(SystemCalls::GetModuleFileNameW)& row, HMODULE module,
                       LPWSTR name, DWORD size) {
    const std::wstring& path = active_->executable_path_.native();
    if (module != nullptr || path.empty()) return row.real(module, name, size);
    if (size == 0) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    const std::size_t copied = std::min<std::size_t>(path.size(), size - 1);
    std::wmemcpy(name, path.data(), copied);
    name[copied] = L'\0';
    if (copied < path.size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return size;
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(copied);
  }
};

std::string ErrorName(SystemError error) {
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
    CRUSTORA_ERROR_NAME(ERROR_DIR_NOT_EMPTY)
#undef CRUSTORA_ERROR_NAME
    default:
      return "error " + std::to_string(error);
  }
}

std::span<const SystemError> ErrorsOf(std::string_view call) { return ErrorsIn(kRows, call); }

// The event of the Application log goes with each line; the line is counted.
bool WritesTrailLine(std::string_view call) { return call == "OutputDebugStringW"; }

bool AsksForExecutablePath(const SysEvent& event) { return event.call == "GetModuleFileNameW"; }

bool SaysAFolderCannotBeFlushed(const SysEvent& event) {
  // A folder is opened, and so named, by a path ending in a backslash.
  if (!event.failed || !event.path.native().ends_with(L'\\')) return false;
  const bool unsupported = event.error == ERROR_INVALID_FUNCTION ||
                           event.error == ERROR_NOT_SUPPORTED ||
                           event.error == ERROR_INVALID_PARAMETER;
  if (event.call == "FlushFileBuffers") return unsupported;
  return event.call == "CreateFileW" && (unsupported || event.error == ERROR_ACCESS_DENIED);
}

void SystemCallFaults::InstallHooks() { test::InstallHooks<Hooks>(Sys(), kRows); }

void SystemCallFaults::RestoreRows() {
  platform::RestoreSystemCalls(Sys());
  Handles().clear();
}

}  // namespace crustora::test
