#pragma once

// The harness below the file-system seam, one interface for both layers.
// While a SystemCallFaults lives, every row of the layer's table of system
// calls (platform/posix/system_calls.h, platform/win32/system_calls.h) points
// at a counting hook that forwards to the system's own function, and can make
// any one call fail as the system fails it: the call does nothing, leaves the
// fault's error where the system leaves its errors (errno, the thread's last
// error) and returns the failure value of its API. It reaches what a fault at
// the seam cannot: the status query after an open, the attribute read, the
// folder scan of the letter-case search, a path that cannot be converted.
//
// Every call is counted by the name of its row and logged by a CallCounter
// (support/call_counter.h), so a test can run once to learn the calls of a
// run, then fail each one in turn with each error of ErrorsOf.
//
// Each layer's harness (support/<layer>/system_call_faults.cpp) holds one
// line a row: its name, the value its call fails with, the errors the system
// may fail it with, and whether a failing call still releases what it closes.
// The hooks are generated from those lines; a call whose API needs more (the
// executable's own path) has a hook of its own there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/call_counter.h"

namespace crustora::test {

// A code a failed call leaves: an errno value on POSIX, a Windows error code
// (GetLastError) on Win32.
using SystemError = std::uint32_t;

struct SysFault {
  // The call that fails: the `occurrence`-th call (counted from 1) of the row
  // named `call`, or of any row when `call` is empty. Occurrence 0 fails
  // nothing.
  std::optional<std::string_view> call;
  std::size_t occurrence = 0;
  SystemError error = 0;
};

// One call as the layer made it.
struct SysEvent {
  std::string_view call;  // the name of its row ("open", "CreateFileW")
  // The path it named; on Win32, for a call on a handle, the path the handle
  // was opened with. Empty for any other call.
  std::filesystem::path path;
  bool failed = false;    // it returned its failure value
  SystemError error = 0;  // what it left as its error, after a failure
  bool injected = false;  // this call carried the fault
};

// The name of an error of the layer ("EACCES", "ERROR_ACCESS_DENIED"), or
// its number.
std::string ErrorName(SystemError error);

// The errors with which the system may fail the call of the row named `call`,
// as the layer's harness lists them beside the row; empty for a name no row
// has.
std::span<const SystemError> ErrorsOf(std::string_view call);

std::string Describe(const SysFault& fault);

// Whether the call of the row named `call` writes a line of the layer's
// trail of failures (the system log, the debug output).
bool WritesTrailLine(std::string_view call);

// Whether `event` asks for the path of the process's own executable, whose
// failure the seam reports as no path.
bool AsksForExecutablePath(const SysEvent& event);

// Whether `event` is a failed open or flush of a folder by which the system
// says it cannot flush that folder: the run goes on as after a flush, and
// the layer writes the trail's line itself.
bool SaysAFolderCannotBeFlushed(const SysEvent& event);

class SystemCallFaults {
 public:
  // Points every row at its hook. One at a time, and only on a table of the
  // system's own functions, since the harness gives every row back to them
  // when it ends: otherwise std::logic_error, with the table left alone.
  SystemCallFaults();
  ~SystemCallFaults();
  SystemCallFaults(const SystemCallFaults&) = delete;
  SystemCallFaults& operator=(const SystemCallFaults&) = delete;
  SystemCallFaults(SystemCallFaults&&) = delete;
  SystemCallFaults& operator=(SystemCallFaults&&) = delete;

  // Arms one fault, replacing any earlier one; counting goes on. A fault on
  // a name no row has would never come: std::invalid_argument.
  void Arm(const SysFault& fault);
  // Forgets the fault, the counts, the log and the limit's being reached.
  void Reset() { counter_.Reset(); }
  // After `limit` calls every further call fails with kLimitError (a run
  // that does not end is caught instead of hanging the test). 0: no limit.
  void SetCallLimit(std::size_t limit);
  // The layer's question for the path of the process's own executable
  // (readlink of /proc/self/exe, GetModuleFileNameW of no module) is answered
  // with `path`, as if the program ran from there. Empty: the real answer.
  void SetExecutablePath(std::filesystem::path path) { executable_path_ = std::move(path); }

  std::size_t calls() const { return counter_.calls(); }
  // The calls of the row named `call`; std::invalid_argument when no row has
  // that name.
  std::size_t calls(std::string_view call) const;
  const std::vector<SysEvent>& log() const { return counter_.log(); }
  bool fired() const { return counter_.fired(); }
  bool limit_reached() const { return counter_.limit_reached(); }

  // The error of every call past the limit: the device is not ready.
  static const SystemError kLimitError;

 private:
  struct Hooks;  // the layer's hooks, in support/<layer>/system_call_faults.cpp
  friend struct Hooks;

  // The layer's side: points every row of its table at its hook, or throws
  // std::logic_error with the table as it was; and gives every row back.
  static void InstallHooks();
  static void RestoreRows();

  // The harness that lives, which the hooks count for; none: they forward.
  static inline SystemCallFaults* active_ = nullptr;

  // The hooks' side. Begin counts and logs a call and gives the error to
  // inject into it, if it is the armed fault's call or one past the limit;
  // End records how a forwarded call ended.
  std::optional<SystemError> Begin(std::string_view call, std::filesystem::path path);
  void End(bool failed, SystemError error);

  CallCounter<SysEvent, SysFault> counter_;
  std::filesystem::path executable_path_;
};

}  // namespace crustora::test
