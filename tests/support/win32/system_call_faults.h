#pragma once

// Replaces the entries of the Win32 layer's table of system calls
// (platform/win32/system_calls.h) with counting ones that forward to the
// entries they replaced, and can make any one call fail as Windows fails it:
// the call does nothing, sets the thread's last error to the fault's code and
// returns the failure value of its API. Every call is counted and logged, so
// a test can run once to learn that a run makes N calls, then fail call 1, 2,
// ..., N in turn, with each code that call can give.
//
// Only the layer's own calls are seen: a test's own use of the file system
// (std::filesystem, the support headers) goes to Windows directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/system_calls.h"
#include "platform/win32/win32_api.h"

namespace crustora::test::win32 {

// The entries of the table, one kind of call each.
enum class Win32Call : std::uint8_t {
  kGetModuleFileName,
  kGetFileAttributes,
  kCreateDirectory,
  kCreateFile,
  kCloseHandle,
  kReadFile,
  kWriteFile,
  kGetFileSizeEx,
  kFindFirstFile,
  kFindClose,
  kDeleteFile,
  kMultiByteToWideChar,
  kWideCharToMultiByte,
  kMoveFileEx,
  kFlushFileBuffers,
  kFindNextFile,
};

inline constexpr std::size_t kWin32CallKinds = 16;

// The API's own name ("CreateFileW").
std::string_view Win32CallName(Win32Call call);

// The name of a Windows error code ("ERROR_ACCESS_DENIED"), or its number.
std::string Win32ErrorName(DWORD error);

struct Win32Fault {
  // The call that fails: the `occurrence`-th call (counted from 1) of kind
  // `call`, or of any kind when `call` is empty. Occurrence 0 fails nothing.
  std::optional<Win32Call> call;
  std::size_t occurrence = 0;
  DWORD error = ERROR_SUCCESS;
};

std::string Describe(const Win32Fault& fault);

// One call as the layer saw it.
struct Win32Event {
  Win32Call call = Win32Call::kGetModuleFileName;
  // The path it named; for a call on a handle, the path the handle was
  // opened with; empty for a conversion.
  std::wstring path;
  bool failed = false;
  DWORD error = ERROR_SUCCESS;  // the last error after a failure
  bool injected = false;        // this call carried the fault
};

class SystemCallFaults {
 public:
  // Installs the counting entries. One instance at a time.
  SystemCallFaults();
  // Puts back the table as it was before.
  ~SystemCallFaults();
  SystemCallFaults(const SystemCallFaults&) = delete;
  SystemCallFaults& operator=(const SystemCallFaults&) = delete;
  SystemCallFaults(SystemCallFaults&&) = delete;
  SystemCallFaults& operator=(SystemCallFaults&&) = delete;

  // Arms one fault, replacing any earlier one; counting goes on.
  void Arm(const Win32Fault& fault) {
    fault_ = fault;
    fired_ = false;
  }
  // Forgets the fault, the counts and the log.
  void Reset();
  // After this many calls every further call fails with ERROR_NOT_READY (a
  // run that does not end is caught instead of hanging the test). 0: none.
  void SetCallLimit(std::size_t limit) { limit_ = limit; }
  // GetModuleFileNameW for the process's own executable answers with this
  // path, as if the program ran from there. Empty: the real answer.
  void SetExecutablePath(std::wstring path) { executable_path_ = std::move(path); }

  std::size_t calls() const { return log_.size(); }
  std::size_t calls(Win32Call call) const { return per_call_[static_cast<std::size_t>(call)]; }
  const std::vector<Win32Event>& log() const { return log_; }
  bool fired() const { return fired_; }
  bool limit_reached() const { return limit_reached_; }

 private:
  struct Hooks;
  friend struct Hooks;

  // Counts and logs a call; the fault to inject into it, if this is its call.
  std::optional<DWORD> Begin(Win32Call call, std::wstring path);
  // Records how a forwarded call ended, leaving the last error as it was.
  void End(bool failed);
  // Sets the last error of an injected failure and logs it.
  void Inject(DWORD error);
  void Track(HANDLE handle, const wchar_t* path) { handles_[handle] = path; }
  std::wstring PathOf(HANDLE handle) const;

  platform::win32::SystemCalls saved_;
  std::optional<Win32Fault> fault_;
  bool fired_ = false;
  std::size_t limit_ = 0;
  bool limit_reached_ = false;
  std::wstring executable_path_;
  std::array<std::size_t, kWin32CallKinds> per_call_{};
  std::vector<Win32Event> log_;
  std::map<HANDLE, std::wstring> handles_;  // open file and search handles
};

}  // namespace crustora::test::win32
