#include "support/posix/system_call_faults.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/posix/system_calls.h"
#include "support/fault_injection.h"

namespace crustora::test {

namespace {

using platform::posix::RealSystemCalls;
using platform::posix::Sys;

SystemCallFaults* g_active = nullptr;

bool Fails(SysCall call) { return g_active != nullptr && g_active->Fails(call); }

const platform::posix::SystemCalls& Real() { return RealSystemCalls(); }

// Each entry fails as its call does: -1 (or a null pointer) with errno set.
const platform::posix::SystemCalls kCounting{
    .open = [](const char* path, int flags,
               mode_t mode) { return Fails(SysCall::kOpen) ? -1 : Real().open(path, flags, mode); },
    .close =
        [](int descriptor) {
          // A close that fails still releases the descriptor, as on Linux.
          if (Fails(SysCall::kClose)) {
            const int error = errno;
            (void)Real().close(descriptor);
            errno = error;
            return -1;
          }
          return Real().close(descriptor);
        },
    .pread = [](int descriptor, void* buffer, std::size_t count, off_t offset) -> ssize_t {
      return Fails(SysCall::kPread) ? -1 : Real().pread(descriptor, buffer, count, offset);
    },
    .pwrite = [](int descriptor, const void* data, std::size_t count, off_t offset) -> ssize_t {
      return Fails(SysCall::kPwrite) ? -1 : Real().pwrite(descriptor, data, count, offset);
    },
    .fstat =
        [](int descriptor, struct stat* entry) {
          return Fails(SysCall::kFstat) ? -1 : Real().fstat(descriptor, entry);
        },
    .stat =
        [](const char* path, struct stat* entry) {
          return Fails(SysCall::kStat) ? -1 : Real().stat(path, entry);
        },
    .lstat =
        [](const char* path, struct stat* entry) {
          return Fails(SysCall::kLstat) ? -1 : Real().lstat(path, entry);
        },
    .mkdir = [](const char* path,
                mode_t mode) { return Fails(SysCall::kMkdir) ? -1 : Real().mkdir(path, mode); },
    .unlink = [](const char* path) { return Fails(SysCall::kUnlink) ? -1 : Real().unlink(path); },
    .renameat2 =
        [](int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) {
          return Fails(SysCall::kRenameat2)
                     ? -1
                     : Real().renameat2(from_folder, from, to_folder, to, flags);
        },
    .linkat =
        [](int from_folder, const char* from, int to_folder, const char* to, int flags) {
          return Fails(SysCall::kLinkat) ? -1
                                         : Real().linkat(from_folder, from, to_folder, to, flags);
        },
    .unlinkat =
        [](int folder, const char* path, int flags) {
          return Fails(SysCall::kUnlinkat) ? -1 : Real().unlinkat(folder, path, flags);
        },
    .fsync = [](int descriptor) { return Fails(SysCall::kFsync) ? -1 : Real().fsync(descriptor); },
    .getxattr = [](const char* path, const char* name, void* value, std::size_t size) -> ssize_t {
      return Fails(SysCall::kGetxattr) ? -1 : Real().getxattr(path, name, value, size);
    },
    .opendir = [](const char* path) -> DIR* {
      return Fails(SysCall::kOpendir) ? nullptr : Real().opendir(path);
    },
    .readdir = [](DIR* folder) -> dirent* {
      return Fails(SysCall::kReaddir) ? nullptr : Real().readdir(folder);
    },
    .closedir =
        [](DIR* folder) {
          if (Fails(SysCall::kClosedir)) {
            const int error = errno;
            (void)Real().closedir(folder);
            errno = error;
            return -1;
          }
          return Real().closedir(folder);
        },
    .readlink = [](const char* path, char* buffer, std::size_t size) -> ssize_t {
      return Fails(SysCall::kReadlink) ? -1 : Real().readlink(path, buffer, size);
    },
    .fcntl =
        [](int descriptor, int command, int argument) {
          return Fails(SysCall::kFcntl) ? -1 : Real().fcntl(descriptor, command, argument);
        },
    .fgetxattr = [](int descriptor, const char* name, void* value, std::size_t size) -> ssize_t {
      return Fails(SysCall::kFgetxattr) ? -1 : Real().fgetxattr(descriptor, name, value, size);
    },
    .fstatfs =
        [](int descriptor, struct statfs* file_system) {
          return Fails(SysCall::kFstatfs) ? -1 : Real().fstatfs(descriptor, file_system);
        },
    .sigaction =
        [](int signal, const struct sigaction* action, struct sigaction* previous) {
          return Fails(SysCall::kSigaction) ? -1 : Real().sigaction(signal, action, previous);
        },
};

constexpr std::array<std::string_view, kSysCallCount> kNames{
    "open",     "close",     "pread",  "pwrite",    "fstat",   "stat",      "lstat",   "mkdir",
    "unlink",   "renameat2", "linkat", "unlinkat",  "fsync",   "getxattr",  "opendir", "readdir",
    "closedir", "readlink",  "fcntl",  "fgetxattr", "fstatfs", "sigaction",
};

}  // namespace

std::string_view SysCallName(SysCall call) { return kNames.at(static_cast<std::size_t>(call)); }

std::span<const int> ErrorsOf(SysCall call) {
  static constexpr std::array kOpen{EIO, EACCES, ENOENT, EMFILE, EINTR, EROFS, ENOSPC};
  static constexpr std::array kTransfer{EIO, EINTR};
  static constexpr std::array kWrite{EIO, EINTR, ENOSPC};
  static constexpr std::array kStatus{EIO, EACCES, ENOENT, ENOMEM};
  static constexpr std::array kDescriptorStatus{EIO, ENOMEM};
  static constexpr std::array kMakeFolder{EIO, EACCES, EROFS, ENOSPC};
  static constexpr std::array kDelete{EIO, EACCES, ENOENT, EROFS};
  static constexpr std::array kAttribute{EIO, EACCES, ENOMEM};
  static constexpr std::array kOpenFolder{EIO, EACCES, ENOENT, EMFILE, ENOMEM};
  static constexpr std::array kReadFolder{EIO, ENOENT};
  static constexpr std::array kCloseOnly{EIO};
  static constexpr std::array kLink{EIO, EACCES};
  // A lease is refused while another descriptor is open (EAGAIN), to a
  // caller that neither owns the file nor has CAP_LEASE (EACCES), and where
  // leases are off or unknown to the file system (EINVAL).
  static constexpr std::array kLease{EAGAIN, EACCES, EINVAL};
  // A rename without replacing: the name taken (EEXIST), the file gone
  // (ENOENT), or a file system that knows no RENAME_NOREPLACE (EINVAL), which
  // the layer answers with a link.
  static constexpr std::array kRename{EIO, EACCES, ENOENT, EEXIST, EROFS, ENOSPC, EINVAL};
  static constexpr std::array kLinkName{EIO, EACCES, ENOENT, EROFS, ENOSPC, EEXIST};
  static constexpr std::array kFlush{EIO, ENOSPC};
  static constexpr std::array kFileSystemStatus{EIO, ENOMEM, ENOSYS};
  static constexpr std::array kSignal{EINVAL};
  switch (call) {
    case SysCall::kOpen:
      return kOpen;
    case SysCall::kClose:
    case SysCall::kPread:
      return kTransfer;
    case SysCall::kPwrite:
      return kWrite;
    case SysCall::kFstat:
      return kDescriptorStatus;
    case SysCall::kStat:
    case SysCall::kLstat:
      return kStatus;
    case SysCall::kMkdir:
      return kMakeFolder;
    case SysCall::kUnlink:
    case SysCall::kUnlinkat:
      return kDelete;
    case SysCall::kRenameat2:
      return kRename;
    case SysCall::kLinkat:
      return kLinkName;
    case SysCall::kFsync:
      return kFlush;
    case SysCall::kGetxattr:
      return kAttribute;
    case SysCall::kOpendir:
      return kOpenFolder;
    case SysCall::kReaddir:
      return kReadFolder;
    case SysCall::kClosedir:
      return kCloseOnly;
    case SysCall::kReadlink:
      return kLink;
    case SysCall::kFcntl:
      return kLease;
    case SysCall::kFgetxattr:
      return kAttribute;
    case SysCall::kFstatfs:
      return kFileSystemStatus;
    case SysCall::kSigaction:
      return kSignal;
  }
  return {};
}

std::string Describe(const SysFault& fault) {
  return "system call " + std::string(SysCallName(fault.call)) + " #" +
         std::to_string(fault.occurrence) + " fails with " + strerrorname_np(fault.error);
}

SystemCallFaults::SystemCallFaults() {
  if (g_active != nullptr) throw std::logic_error("one SystemCallFaults at a time");
  g_active = this;
  Sys() = kCounting;
}

SystemCallFaults::~SystemCallFaults() {
  Sys() = RealSystemCalls();
  g_active = nullptr;
}

void SystemCallFaults::Begin(std::optional<SysFault> fault) {
  counting_ = true;
  fired_ = false;
  fault_ = fault;
  per_call_.fill(0);
  log_.clear();
}

bool SystemCallFaults::Fails(SysCall call) {
  if (!counting_ || HarnessCalls::active()) return false;
  log_.push_back(call);
  const std::size_t count = ++per_call_[static_cast<std::size_t>(call)];
  if (!fault_.has_value() || fault_->call != call || fault_->occurrence != count) return false;
  fired_ = true;
  errno = fault_->error;
  return true;
}

}  // namespace crustora::test
