// The POSIX layer's harness below the seam: a line for every row of its
// table of system calls, and the hooks generated from them.

#include "support/system_call_faults.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>

#include "platform/posix/system_calls.h"
#include "platform/system_call.h"
#include "support/system_call_hooks.h"

namespace crustora::test {

namespace {

using platform::posix::Sys;
using platform::posix::SystemCalls;

// The errno values with which the system may fail each call, among EIO,
// EACCES, ENOENT, EMFILE, EINTR, EROFS and ENOSPC (and ENOMEM for the calls
// that allocate), and the call's own:
//   - a lease refused while another descriptor is open (EAGAIN), to a
//     caller that neither owns the file nor has CAP_LEASE (EACCES), and
//     where leases are off or unknown to the file system (EINVAL);
//   - a rename without replacing: the name taken (EEXIST), the file gone
//     (ENOENT), or a file system that knows no RENAME_NOREPLACE (EINVAL),
//     which the layer answers with a link;
//   - blocks taken ahead of a write where the file-size limit stops them
//     (EFBIG), and where the file system takes none (EOPNOTSUPP), which the
//     layer passes over;
//   - a store's lock held by another run (EAGAIN), no room for a lock
//     (ENOLCK), and a file system without such locks (EINVAL);
//   - a call the kernel lacks (ENOSYS);
//   - a flush the file system cannot make (EINVAL: no fsync for a folder;
//     EOPNOTSUPP, which is ENOTSUP), which the layer passes over for a
//     folder.
// A close or closedir that fails still releases what it closes, as on Linux.
// The calls that give a pointer fail with a null one; the others with -1.
constexpr std::array kRows{
    HookedRow{"open", kAllBits, kErrors<EIO, EACCES, ENOENT, EMFILE, EINTR, EROFS, ENOSPC>},
    HookedRow{"close", kAllBits, kErrors<EIO, EINTR>, true},
    HookedRow{"pread", kAllBits, kErrors<EIO, EINTR>},
    HookedRow{"pwrite", kAllBits, kErrors<EIO, EINTR, ENOSPC>},
    HookedRow{"getrlimit", kAllBits, kErrors<EINVAL>},
    HookedRow{"fallocate", kAllBits, kErrors<EIO, EINTR, ENOSPC, EFBIG, EOPNOTSUPP>},
    HookedRow{"fstat", kAllBits, kErrors<EIO, ENOMEM>},
    HookedRow{"stat", kAllBits, kErrors<EIO, EACCES, ENOENT, ENOMEM>},
    HookedRow{"lstat", kAllBits, kErrors<EIO, EACCES, ENOENT, ENOMEM>},
    HookedRow{"mkdir", kAllBits, kErrors<EIO, EACCES, EROFS, ENOSPC>},
    HookedRow{"unlink", kAllBits, kErrors<EIO, EACCES, ENOENT, EROFS>},
    HookedRow{"renameat2", kAllBits, kErrors<EIO, EACCES, ENOENT, EEXIST, EROFS, ENOSPC, EINVAL>},
    HookedRow{"linkat", kAllBits, kErrors<EIO, EACCES, ENOENT, EROFS, ENOSPC, EEXIST>},
    HookedRow{"unlinkat", kAllBits, kErrors<EIO, EACCES, ENOENT, EROFS>},
    HookedRow{"fsync", kAllBits, kErrors<EIO, ENOSPC, EINVAL, EOPNOTSUPP>},
    HookedRow{"getxattr", kAllBits, kErrors<EIO, EACCES, ENOMEM>},
    HookedRow{"opendir", 0, kErrors<EIO, EACCES, ENOENT, EMFILE, ENOMEM>},
    HookedRow{"readdir", 0, kErrors<EIO, ENOENT>},
    HookedRow{"closedir", kAllBits, kErrors<EIO>, true},
    HookedRow{"readlink", kAllBits, kErrors<EIO, EACCES>},
    HookedRow{"fcntl", kAllBits, kErrors<EAGAIN, EACCES, EINVAL, ENOMEM>},
    HookedRow{"fcntl_lock", kAllBits, kErrors<EAGAIN, ENOLCK, EINVAL>},
    HookedRow{"fgetxattr", kAllBits, kErrors<EIO, EACCES, ENOMEM>},
    HookedRow{"fstatfs", kAllBits, kErrors<EIO, ENOMEM, ENOSYS>},
    HookedRow{"sigaction", kAllBits, kErrors<EINVAL>},
    // A pause cut short by a signal, or refused.
    HookedRow{"nanosleep", kAllBits, kErrors<EINTR, EINVAL>},
    // syslog reports nothing; the log's socket missing, refusing or full.
    HookedRow{"syslog", kAllBits, kErrors<ENOENT, ECONNREFUSED, EAGAIN>},
};
static_assert(LinesMatchRows(kRows, platform::posix::kSystemCallNames),
              "one line a row of the table, in its order, each with its errors");

// The path a call names, when its first argument is one.
template <typename... Rest>
std::filesystem::path PathIn(const char* path, Rest... /*rest*/) {
  return path;
}
template <typename... Arguments>
std::filesystem::path PathIn(Arguments... /*arguments*/) {
  return {};
}

}  // namespace

const SystemError SystemCallFaults::kLimitError = EIO;

// The hook of the row at `Index` in Rows(): counts the call, then fails it
// or forwards it to the system's own function.
struct SystemCallFaults::Hooks {
  template <std::size_t Index, typename Result, typename... Args>
  static Result Call(Args... args) {
    auto& row = std::get<Index>(Sys().Rows());
    if (active_ == nullptr || HarnessCalls::active()) return row.real(args...);
    const HookedRow& line = kRows[Index];
    if (const std::optional<SystemError> error = active_->Begin(row.name, PathIn(args...))) {
      if (line.releases_when_failing) (void)row.real(args...);
      errno = static_cast<int>(*error);
      return FailureValue<Result>(line.failure);
    }
    const Result result = Forward(row, args...);
    const int error = errno;
    active_->End(result == FailureValue<Result>(line.failure), static_cast<SystemError>(error));
    errno = error;
    return result;
  }

  template <std::size_t Index, typename Result, typename... Args>
  static auto For(Result (* /*real*/)(Args...)) -> Result (*)(Args...) {
    return &Call<Index, Result, Args...>;
  }

  template <typename Row, typename... Args>
  static auto Forward(const Row& row, Args... args) {
    return row.real(args...);
  }

  // The process's own executable is where the test says it is.
  static ssize_t Forward(const decltype(SystemCalls::readlink)& row, const char* path, char* buffer,
                         std::size_t size) {
    const std::string& answer = active_->executable_path_.native();
    if (answer.empty() || std::strcmp(path, "/proc/self/exe") != 0) {
      return row.real(path, buffer, size);
    }
    // As readlink answers: the target cut to the buffer, without a NUL.
    const std::size_t copied = std::min(answer.size(), size);
    std::copy_n(answer.data(), copied, buffer);
    return static_cast<ssize_t>(copied);
  }
};

std::string ErrorName(SystemError error) {
  const char* const name = strerrorname_np(static_cast<int>(error));
  return name != nullptr ? std::string(name) : std::to_string(error);
}

std::span<const SystemError> ErrorsOf(std::string_view call) { return ErrorsIn(kRows, call); }

bool WritesTrailLine(std::string_view call) { return call == "syslog"; }

bool AsksForExecutablePath(const SysEvent& event) {
  return event.call == "readlink" && event.path == "/proc/self/exe";
}

bool SaysAFolderCannotBeFlushed(const SysEvent& event) {
  if (!event.failed || (event.error != EINVAL && event.error != EOPNOTSUPP)) return false;
  // A folder is opened by a path ending in '/'; its fsync names no path.
  return event.call == "fsync" || (event.call == "open" && event.path.native().ends_with('/'));
}

void SystemCallFaults::InstallHooks() { test::InstallHooks<Hooks>(Sys(), kRows); }

void SystemCallFaults::RestoreRows() { platform::RestoreSystemCalls(Sys()); }

}  // namespace crustora::test
