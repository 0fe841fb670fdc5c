#pragma once

// Points every row of the Win32 layer's table of system calls
// (platform/win32/system_calls.h) at a counting hook that forwards to the
// system's own function, and can make any one call fail as Windows fails it:
// the call does nothing, sets the thread's last error to the fault's code and
// returns the failure value of its API. Every call is counted and logged
// (support/call_counter.h), so a test can run once to learn that a run makes
// N calls, then fail call 1, 2, ..., N in turn, with each code that call can
// give.
//
// A call is known by its row's name, the API's own ("CreateFileW").
//
// Only the layer's own calls are seen: a test's own use of the file system
// (std::filesystem, the support headers) goes to Windows directly.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/win32_api.h"
#include "support/call_counter.h"

namespace crustora::test::win32 {

// The name of a Windows error code ("ERROR_ACCESS_DENIED"), or its number.
std::string Win32ErrorName(DWORD error);

struct Win32Fault {
  // The call that fails: the `occurrence`-th call (counted from 1) of the row
  // named `call`, or of any row when `call` is empty. Occurrence 0 fails
  // nothing.
  std::optional<std::string_view> call;
  std::size_t occurrence = 0;
  DWORD error = ERROR_SUCCESS;
};

std::string Describe(const Win32Fault& fault);

// One call as the layer saw it.
struct Win32Event {
  std::string_view call;  // the row's name
  // The path it named; for a call on a handle, the path the handle was
  // opened with; empty for a conversion.
  std::wstring path;
  bool failed = false;
  DWORD error = ERROR_SUCCESS;  // the last error after a failure
  bool injected = false;        // this call carried the fault
};

class SystemCallFaults {
 public:
  // Points every row of the table at its hook. One instance at a time, on a
  // table of the system's own functions.
  SystemCallFaults();
  // Restores every row to the system's own function.
  ~SystemCallFaults();
  SystemCallFaults(const SystemCallFaults&) = delete;
  SystemCallFaults& operator=(const SystemCallFaults&) = delete;
  SystemCallFaults(SystemCallFaults&&) = delete;
  SystemCallFaults& operator=(SystemCallFaults&&) = delete;

  // Arms one fault, replacing any earlier one; counting goes on. A fault on
  // a call that is no row of the table is a mistake of the test, and throws
  // std::logic_error: it would never come.
  void Arm(const Win32Fault& fault);
  // Forgets the fault, the counts and the log.
  void Reset() { counter_.Reset(); }
  // After this many calls every further call fails with ERROR_NOT_READY (a
  // run that does not end is caught instead of hanging the test). 0: none.
  void SetCallLimit(std::size_t limit) {
    counter_.SetCallLimit(limit, Win32Fault{std::nullopt, 0, ERROR_NOT_READY});
  }
  // GetModuleFileNameW for the process's own executable answers with this
  // path, as if the program ran from there. Empty: the real answer.
  void SetExecutablePath(std::wstring path) { executable_path_ = std::move(path); }

  std::size_t calls() const { return counter_.calls(); }
  // The calls of the row named `call`; std::logic_error when no row has that
  // name.
  std::size_t calls(std::string_view call) const;
  const std::vector<Win32Event>& log() const { return counter_.log(); }
  bool fired() const { return counter_.fired(); }
  bool limit_reached() const { return counter_.limit_reached(); }

 private:
  struct Hooks;
  friend struct Hooks;

  // Counts and logs a call; the error to inject into it, if it is the armed
  // fault's call or one past the limit.
  std::optional<DWORD> Begin(std::string_view call, std::wstring path);
  // Records how a forwarded call ended, leaving the last error as it was.
  void End(bool failed);
  // Sets the last error of an injected failure and logs it.
  void Inject(DWORD error);
  void Track(HANDLE handle, const wchar_t* path) { handles_[handle] = path; }
  std::wstring PathOf(HANDLE handle) const;

  CallCounter<Win32Event, Win32Fault> counter_;
  std::wstring executable_path_;
  std::map<HANDLE, std::wstring> handles_;  // open file and search handles
};

}  // namespace crustora::test::win32
