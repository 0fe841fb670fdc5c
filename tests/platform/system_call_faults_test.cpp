// The harness below the seam (support/system_call_faults.h), as a test sees
// it: the same cases for the layer of the build, POSIX natively and Win32
// under Wine. Each case makes real calls through the layer's table; only the
// two calls it makes and the errors it expects are the layer's own.

#include "support/system_call_faults.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/system_call.h"
#include "support/call_counter.h"
#include "support/temporary_folder.h"

#ifdef _WIN32
#include "platform/win32/system_calls.h"
#else
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/system_calls.h"
#endif

namespace crustora::test {
namespace {

namespace fs = std::filesystem;

// Two calls of the layer, each one call of one row: a look-up of a path and
// the making of a folder; true when the call succeeded. And the error the
// last call left.
#ifdef _WIN32
using platform::win32::Sys;
constexpr std::string_view kLookUp = "GetFileAttributesW";
constexpr std::string_view kMake = "CreateDirectoryW";
constexpr SystemError kDenied = ERROR_ACCESS_DENIED;
constexpr SystemError kNoDisk = ERROR_NOT_READY;
constexpr SystemError kMissing = ERROR_FILE_NOT_FOUND;
bool LookUp(const fs::path& path) {
  return Sys().GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
bool Make(const fs::path& path) { return Sys().CreateDirectoryW(path.c_str(), nullptr) != FALSE; }
SystemError LastError() { return GetLastError(); }
BOOL WINAPI PretendToMake(LPCWSTR /*name*/, LPSECURITY_ATTRIBUTES /*security*/) { return TRUE; }
#else
using platform::posix::Sys;
constexpr std::string_view kLookUp = "stat";
constexpr std::string_view kMake = "mkdir";
constexpr SystemError kDenied = EACCES;
constexpr SystemError kNoDisk = EIO;
constexpr SystemError kMissing = ENOENT;
bool LookUp(const fs::path& path) {
  struct stat entry {};
  return Sys().stat(path.c_str(), &entry) == 0;
}
bool Make(const fs::path& path) { return Sys().mkdir(path.c_str(), 0700) == 0; }
SystemError LastError() { return static_cast<SystemError>(errno); }
int PretendToMake(const char* /*path*/, mode_t /*mode*/) { return 0; }
#endif

std::vector<std::string_view> Calls(const SystemCallFaults& faults) {
  std::vector<std::string_view> calls;
  for (const SysEvent& event : faults.log()) calls.push_back(event.call);
  return calls;
}

// Every row is hooked while the harness lives, has the errors it may fail
// with, and is the system's own again afterwards.
TEST(SystemCallFaultsTest, EveryRowIsHookedAndHasItsErrorsAndIsGivenBack) {
  {
    const SystemCallFaults faults;
    platform::ForEachSystemCall(Sys(), [](const auto& row) {
      EXPECT_FALSE(ErrorsOf(row.name).empty()) << row.name;
      EXPECT_NE(row.current, row.real) << row.name << " is not counted";
    });
  }
  platform::ForEachSystemCall(Sys(), [](const auto& row) {
    EXPECT_EQ(row.current, row.real) << row.name << " was not given back";
  });
  EXPECT_TRUE(ErrorsOf("rename").empty());
  EXPECT_TRUE(ErrorsOf("").empty());
}

// The fault fails the N-th call of its row, or the N-th call of any row,
// once: the failure value and the fault's error, nothing done. Every call is
// logged in order, with how it ended.
TEST(SystemCallFaultsTest, TheArmedCallFailsOnce) {
  struct Case {
    SysFault fault;
    std::size_t failing;  // the position in the run of the call that fails
  };
  for (const Case& c : {
           Case{{kLookUp, 2, kDenied}, 3}, Case{{kMake, 1, kNoDisk}, 2},
           Case{{kLookUp, 1, kDenied}, 1}, Case{{std::nullopt, 3, kNoDisk}, 3},
           Case{{std::nullopt, 2, kDenied}, 2},
           Case{{kMake, 2, kNoDisk}, 0},    // there is no second folder made
           Case{{kLookUp, 0, kNoDisk}, 0},  // occurrence 0 fails nothing
       }) {
    SCOPED_TRACE(Describe(c.fault));
    const TemporaryFolder folder;
    const fs::path made = folder.path() / "DATA";
    SystemCallFaults faults;
    faults.Arm(c.fault);

    std::vector<bool> done;
    std::vector<SystemError> errors;
    const auto record = [&](bool ok) {
      errors.push_back(ok ? 0 : LastError());
      done.push_back(ok);
    };
    record(LookUp(folder.path()));
    record(Make(made));
    record(LookUp(folder.path()));

    for (std::size_t at = 1; at <= done.size(); ++at) {
      const SysEvent& event = faults.log()[at - 1];
      EXPECT_EQ(done[at - 1], at != c.failing) << "call " << at;
      EXPECT_EQ(errors[at - 1], at == c.failing ? c.fault.error : 0) << "call " << at;
      EXPECT_EQ(event.injected, at == c.failing) << "call " << at;
      EXPECT_EQ(event.failed, at == c.failing) << "call " << at;
      EXPECT_EQ(event.error, at == c.failing ? c.fault.error : 0) << "call " << at;
    }
    EXPECT_EQ(faults.fired(), c.failing != 0);
    EXPECT_EQ(Calls(faults), (std::vector<std::string_view>{kLookUp, kMake, kLookUp}));
    EXPECT_EQ(faults.log()[1].path, made);
    EXPECT_EQ(faults.calls(), 3U);
    EXPECT_EQ(faults.calls(kLookUp), 2U);
    EXPECT_EQ(faults.calls(kMake), 1U);
    // What the failed call would have done is not done.
    EXPECT_EQ(fs::is_directory(made), c.failing != 2);
  }
}

// A call that fails of itself is logged with the error the system gave, and
// the caller still sees that error.
TEST(SystemCallFaultsTest, ACallThatFailsOfItselfIsLoggedAsTheSystemFailedIt) {
  const TemporaryFolder folder;
  SystemCallFaults faults;
  EXPECT_FALSE(LookUp(folder.path() / "missing"));
  EXPECT_EQ(LastError(), kMissing);
  ASSERT_EQ(faults.calls(), 1U);
  EXPECT_TRUE(faults.log()[0].failed);
  EXPECT_EQ(faults.log()[0].error, kMissing);
  EXPECT_FALSE(faults.log()[0].injected);
  EXPECT_FALSE(faults.fired());
}

// Past the limit every call fails with the limit's error; Reset forgets the
// fault, the counts, the log and the limit's being reached.
TEST(SystemCallFaultsTest, PastTheLimitEveryCallFailsAndResetStartsAfresh) {
  const TemporaryFolder folder;
  SystemCallFaults faults;
  faults.SetCallLimit(2);
  EXPECT_TRUE(LookUp(folder.path()));
  EXPECT_TRUE(LookUp(folder.path()));
  EXPECT_FALSE(faults.limit_reached());
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(LookUp(folder.path()));
    EXPECT_EQ(LastError(), SystemCallFaults::kLimitError);
  }
  EXPECT_TRUE(faults.limit_reached());
  EXPECT_FALSE(faults.fired());

  faults.SetCallLimit(0);
  faults.Arm(SysFault{kLookUp, 1, kDenied});
  faults.Reset();
  EXPECT_EQ(faults.calls(), 0U);
  EXPECT_FALSE(faults.limit_reached());
  EXPECT_TRUE(LookUp(folder.path()));  // the fault is gone
  EXPECT_EQ(Calls(faults), std::vector<std::string_view>{kLookUp});
}

// The harness's own calls are neither counted nor failed.
TEST(SystemCallFaultsTest, TheHarnesssOwnCallsAreNotCounted) {
  const TemporaryFolder folder;
  SystemCallFaults faults;
  faults.Arm(SysFault{kLookUp, 1, kDenied});
  {
    const HarnessCalls harness;
    EXPECT_TRUE(LookUp(folder.path()));
  }
  EXPECT_EQ(faults.calls(), 0U);
  EXPECT_FALSE(faults.fired());
  EXPECT_FALSE(LookUp(folder.path()));
  EXPECT_TRUE(faults.fired());
}

// What would fail nothing, or lose a row, is refused: a fault or a count of
// a name no row has (std::invalid_argument), a second harness, and a table
// with a row someone else replaced, which the harness leaves as it found it
// (std::logic_error).
TEST(SystemCallFaultsTest, WhatWouldFailNothingOrLoseARowIsRefused) {
  {
    SystemCallFaults faults;
    for (const std::string_view name : {"rename", "Stat", "createfilew", ""}) {
      EXPECT_THROW(faults.Arm(SysFault{name, 1, kDenied}), std::invalid_argument) << name;
      EXPECT_THROW((void)faults.calls(name), std::invalid_argument) << name;
    }
    EXPECT_THROW(SystemCallFaults{}, std::logic_error);
    // The first one still counts and fails the calls.
    faults.Arm(SysFault{kLookUp, 1, kDenied});
    EXPECT_FALSE(LookUp(fs::temp_directory_path()));
    EXPECT_TRUE(faults.fired());
  }
  ASSERT_TRUE(platform::ReplaceSystemCall(Sys(), kMake, &PretendToMake));
  EXPECT_THROW(SystemCallFaults{}, std::logic_error);
  platform::ForEachSystemCall(Sys(), [](const auto& row) {
    EXPECT_EQ(row.current == row.real, row.name != kMake) << row.name;
  });
  ASSERT_TRUE(platform::RestoreSystemCall(Sys(), kMake));
  EXPECT_NO_THROW(SystemCallFaults{});
}

// The layer asks for its executable's path through the table, and the
// harness answers it as the system would for a program run from elsewhere.
TEST(SystemCallFaultsTest, TheExecutablesPathIsWhereTheTestSaysItIs) {
  const TemporaryFolder folder;
  const fs::path exe = folder.path() / "Program Files" / "RemoveSampleData.exe";
  const std::unique_ptr<platform::FileSystem> native = platform::NewNativeFileSystem();
  const std::string real = native->ExecutablePath();
  SystemCallFaults faults;
  faults.SetExecutablePath(exe);
  EXPECT_EQ(native->ExecutablePath(), exe.string());
  faults.SetExecutablePath({});
  EXPECT_EQ(native->ExecutablePath(), real);
}

}  // namespace
}  // namespace crustora::test
