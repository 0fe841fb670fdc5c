#pragma once

// Fails one call of the POSIX layer's table of system calls
// (platform/posix/system_calls.h) as the system would: the call does nothing
// and reports an errno value that fits it. Below the file-system seam, so it
// reaches what a fault at the seam cannot: the status query after an open,
// the extended-attribute read, the folder scan of the letter-case search.
// Every call is counted by the name of its row and logged by a CallCounter
// (support/call_counter.h), so a test can run once to learn the calls of a
// run, then fail each one in turn.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/call_counter.h"

namespace crustora::test {

// One call as the table saw it.
struct SysEvent {
  std::string_view call;  // the name of its row ("open")
  bool injected = false;  // this call carried the fault
};

struct SysFault {
  // The call that fails: the `occurrence`-th call (counted from 1) of the
  // row named `call`, or of any row when `call` is empty. Occurrence 0 fails
  // nothing.
  std::optional<std::string_view> call;
  std::size_t occurrence = 1;
  int error = 0;  // the errno value it fails with
};

// The errno values with which the system may fail the call of the row named
// `call`, among EIO, EACCES, ENOENT, EMFILE, EINTR, EROFS and ENOSPC (and
// ENOMEM for the calls that allocate), and the call's own: a lease refused
// (EAGAIN, EINVAL), a name taken (EEXIST), a file system that knows no
// RENAME_NOREPLACE (EINVAL), a call the kernel lacks (ENOSYS). Empty for a
// name no row has.
std::span<const int> ErrorsOf(std::string_view call);

std::string Describe(const SysFault& fault);

// Points every row of the table at a counting wrapper for its lifetime, and
// back at the system's own function when it ends; one at a time. A wrapper
// fails as its call does: -1, or a null pointer, with errno set; a close or
// closedir that fails still releases what it closes, as on Linux. Calls made
// while HarnessCalls::active() are neither counted nor failed.
class SystemCallFaults {
 public:
  SystemCallFaults();
  ~SystemCallFaults();
  SystemCallFaults(const SystemCallFaults&) = delete;
  SystemCallFaults& operator=(const SystemCallFaults&) = delete;
  SystemCallFaults(SystemCallFaults&&) = delete;
  SystemCallFaults& operator=(SystemCallFaults&&) = delete;

  // Arms one fault, replacing any earlier one; counting goes on. Throws
  // std::invalid_argument when no row has the fault's name.
  void Arm(const SysFault& fault);
  // Forgets the fault, the counts, the log and the limit's being reached.
  void Reset();
  // After `limit` calls every further call fails with `failure`'s error.
  // 0: no limit.
  void SetCallLimit(std::size_t limit, const SysFault& failure);

  std::size_t calls() const;
  // The calls of the row named `call`; throws std::invalid_argument when no
  // row has that name.
  std::size_t calls(std::string_view call) const;
  const std::vector<SysEvent>& log() const;
  bool fired() const;
  bool limit_reached() const;

 private:
  struct Counting;  // the wrappers

  CallCounter<SysEvent, SysFault> counter_;
};

}  // namespace crustora::test
