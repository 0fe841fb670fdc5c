#include "support/posix/system_call_faults.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/posix/system_calls.h"
#include "platform/system_call.h"
#include "support/call_counter.h"

namespace crustora::test {

namespace {

using platform::posix::Sys;
using platform::posix::SystemCalls;

SystemCallFaults* g_active = nullptr;

void RequireRow(std::string_view call) {
  if (!platform::HasSystemCall(Sys(), call)) {
    throw std::invalid_argument("no system call named \"" + std::string(call) + "\"");
  }
}

// A close that fails still releases the descriptor, as on Linux; so does a
// closedir that fails.
bool ReleasesWhenFailing(std::string_view call) { return call == "close" || call == "closedir"; }

}  // namespace

// The wrapper of the row at `Index` in Rows(): counts the call, then fails it
// or calls the system's own function.
struct SystemCallFaults::Counting {
  template <std::size_t Index, typename Result, typename... Args>
  static Result Call(Args... args) {
    auto& row = std::get<Index>(Sys().Rows());
    if (g_active == nullptr || HarnessCalls::active()) {
      return row.real(args...);
    }
    const std::optional<SysFault> fault = g_active->counter_.Count(SysEvent{.call = row.name});
    if (!fault.has_value()) {
      return row.real(args...);
    }
    if (ReleasesWhenFailing(row.name)) {
      (void)row.real(args...);
    }
    errno = fault->error;
    if constexpr (std::is_pointer_v<Result>) {
      return nullptr;
    } else {
      return -1;
    }
  }

  template <std::size_t Index, typename Result, typename... Args>
  static auto For(Result (* /*real*/)(Args...)) -> Result (*)(Args...) {
    return &Call<Index, Result, Args...>;
  }

  // Points every row at its wrapper, by its name.
  template <std::size_t... Index>
  static void Install(std::index_sequence<Index...> /*rows*/) {
    const auto install = [](auto& row, auto wrapper) {
      if (!platform::ReplaceSystemCall(Sys(), row.name, wrapper)) {
        throw std::logic_error("the row " + std::string(row.name) + " was not replaced");
      }
    };
    (install(std::get<Index>(Sys().Rows()), For<Index>(std::get<Index>(Sys().Rows()).real)), ...);
  }
};

std::span<const int> ErrorsOf(std::string_view call) {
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
  struct Entry {
    std::string_view call;
    std::span<const int> errors;
  };
  static constexpr std::array kErrors{
      Entry{"open", kOpen},
      Entry{"close", kTransfer},
      Entry{"pread", kTransfer},
      Entry{"pwrite", kWrite},
      Entry{"fstat", kDescriptorStatus},
      Entry{"stat", kStatus},
      Entry{"lstat", kStatus},
      Entry{"mkdir", kMakeFolder},
      Entry{"unlink", kDelete},
      Entry{"renameat2", kRename},
      Entry{"linkat", kLinkName},
      Entry{"unlinkat", kDelete},
      Entry{"fsync", kFlush},
      Entry{"getxattr", kAttribute},
      Entry{"opendir", kOpenFolder},
      Entry{"readdir", kReadFolder},
      Entry{"closedir", kCloseOnly},
      Entry{"readlink", kLink},
      Entry{"fcntl", kLease},
      Entry{"fgetxattr", kAttribute},
      Entry{"fstatfs", kFileSystemStatus},
      Entry{"sigaction", kSignal},
  };
  const auto* const entry = std::find_if(kErrors.begin(), kErrors.end(),
                                         [call](const Entry& e) { return e.call == call; });
  return entry == kErrors.end() ? std::span<const int>() : entry->errors;
}

std::string Describe(const SysFault& fault) {
  const char* const error = strerrorname_np(fault.error);
  return "system call " +
         (fault.call.has_value() ? std::string(*fault.call) + " #" : std::string("#")) +
         std::to_string(fault.occurrence) + (fault.call.has_value() ? "" : " of any kind") +
         " fails with " + (error != nullptr ? std::string(error) : std::to_string(fault.error));
}

SystemCallFaults::SystemCallFaults() {
  if (g_active != nullptr) throw std::logic_error("one SystemCallFaults at a time");
  try {
    Counting::Install(std::make_index_sequence<platform::CountOfSystemCalls<SystemCalls>()>());
  } catch (...) {
    platform::RestoreSystemCalls(Sys());
    throw;
  }
  g_active = this;
}

SystemCallFaults::~SystemCallFaults() {
  platform::RestoreSystemCalls(Sys());
  g_active = nullptr;
}

void SystemCallFaults::Arm(const SysFault& fault) {
  if (fault.call.has_value()) RequireRow(*fault.call);
  counter_.Arm(fault);
}

void SystemCallFaults::Reset() { counter_.Reset(); }

void SystemCallFaults::SetCallLimit(std::size_t limit, const SysFault& failure) {
  counter_.SetCallLimit(limit, failure);
}

std::size_t SystemCallFaults::calls() const { return counter_.calls(); }

std::size_t SystemCallFaults::calls(std::string_view call) const {
  RequireRow(call);
  return counter_.calls(call);
}

const std::vector<SysEvent>& SystemCallFaults::log() const { return counter_.log(); }

bool SystemCallFaults::fired() const { return counter_.fired(); }

bool SystemCallFaults::limit_reached() const { return counter_.limit_reached(); }

}  // namespace crustora::test
