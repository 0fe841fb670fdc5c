#pragma once

// Fails one call of the POSIX layer's system-call table as the system would:
// the call does nothing and reports an errno value that fits it. Below the
// file-system seam, so it reaches what a fault at the seam cannot: the status
// query after an open, the extended-attribute read, the folder scan of the
// letter-case search. While counting, every call is logged, so a test can run
// once to learn the calls of a run, then fail each one in turn.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace crustora::test {

// One entry a kind of the table, in its order.
enum class SysCall : std::uint8_t {
  kOpen,
  kClose,
  kPread,
  kPwrite,
  kFstat,
  kStat,
  kLstat,
  kMkdir,
  kUnlink,
  kRenameat2,
  kLinkat,
  kUnlinkat,
  kFsync,
  kGetxattr,
  kOpendir,
  kReaddir,
  kClosedir,
  kReadlink,
  kFcntl,
  kFgetxattr,
  kFstatfs,
  kSigaction,
};
inline constexpr std::size_t kSysCallCount = 22;

std::string_view SysCallName(SysCall call);

// The errno values with which the system may fail the call, among EIO,
// EACCES, ENOENT, EMFILE, EINTR, EROFS and ENOSPC (and ENOMEM for the calls
// that allocate), and the call's own: a lease refused (EAGAIN, EINVAL), a
// name taken (EEXIST), a file system that knows no RENAME_NOREPLACE
// (EINVAL), a call the kernel lacks (ENOSYS).
std::span<const int> ErrorsOf(SysCall call);

struct SysFault {
  SysCall call = SysCall::kOpen;
  std::size_t occurrence = 1;  // of that kind, counted from 1
  int error = 0;               // the errno value it fails with
};

std::string Describe(const SysFault& fault);

// Puts counting entries into the table for its lifetime; one at a time.
class SystemCallFaults {
 public:
  SystemCallFaults();
  ~SystemCallFaults();
  SystemCallFaults(const SystemCallFaults&) = delete;
  SystemCallFaults& operator=(const SystemCallFaults&) = delete;
  SystemCallFaults(SystemCallFaults&&) = delete;
  SystemCallFaults& operator=(SystemCallFaults&&) = delete;

  // Starts counting and logging afresh, with at most one fault.
  void Begin(std::optional<SysFault> fault = std::nullopt);
  // Stops counting: calls go through untouched until the next Begin.
  void End() { counting_ = false; }

  bool fired() const { return fired_; }
  const std::vector<SysCall>& log() const { return log_; }

  // Counts the call; true when it is the one to fail, with errno set.
  bool Fails(SysCall call);

 private:
  bool counting_ = false;
  bool fired_ = false;
  std::optional<SysFault> fault_;
  std::array<std::size_t, kSysCallCount> per_call_{};
  std::vector<SysCall> log_;
};

}  // namespace crustora::test
