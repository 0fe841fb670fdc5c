// The harness that fails the POSIX layer's system calls: each row of the
// table is counted and can be failed as the system fails it, and the table
// is the system's own again when the harness is gone.

#include "support/posix/system_call_faults.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/system_calls.h"
#include "platform/system_call.h"
#include "support/call_counter.h"
#include "support/files.h"
#include "support/temporary_folder.h"

namespace crustora::platform::posix {
namespace {

using test::SysEvent;
using test::SysFault;
using test::SystemCallFaults;

std::vector<std::string_view> Calls(const SystemCallFaults& faults) {
  std::vector<std::string_view> calls;
  for (const SysEvent& event : faults.log()) calls.push_back(event.call);
  return calls;
}

// A row added to the table without the errno values it may fail with, or
// left out by the harness, fails here.
TEST(SystemCallFaultsTest, EveryRowIsCountedAndHasItsErrorsAndIsGivenBack) {
  // A row a test pointed elsewhere is the system's own again afterwards too.
  ASSERT_TRUE(ReplaceSystemCall(
      Sys(), "unlink", +[](const char* /*path*/) { return 0; }));
  {
    const SystemCallFaults faults;
    ForEachSystemCall(Sys(), [](const auto& row) {
      EXPECT_FALSE(test::ErrorsOf(row.name).empty()) << row.name;
      EXPECT_NE(row.current, row.real) << row.name << " is not counted";
    });
    EXPECT_THROW(SystemCallFaults(), std::logic_error);
  }
  ForEachSystemCall(Sys(), [](const auto& row) {
    EXPECT_EQ(row.current, row.real) << row.name << " was not given back";
  });
  EXPECT_TRUE(test::ErrorsOf("rename").empty());
}

// The fault fails the N-th call of its row, or the N-th call of any row,
// once: -1 and errno, nothing done. Every call is logged in order.
TEST(SystemCallFaultsTest, TheArmedCallFailsOnce) {
  struct Case {
    SysFault fault;
    std::size_t failing;  // the position in the run of the call that fails
  };
  for (const Case& c : {
           Case{{"stat", 2, ENOENT}, 3}, Case{{"mkdir", 1, EROFS}, 2}, Case{{"stat", 1, EIO}, 1},
           Case{{std::nullopt, 3, ENOSPC}, 3}, Case{{std::nullopt, 4, EACCES}, 4},
           Case{{"mkdir", 2, EIO}, 0},  // there is no second mkdir
           Case{{"stat", 0, EIO}, 0},   // occurrence 0 fails nothing
       }) {
    SCOPED_TRACE(test::Describe(c.fault));
    const test::TemporaryFolder folder;
    const std::string file = (folder.path() / "CrusCust.DAT").string();
    const std::string made = (folder.path() / "DATA").string();
    test::WriteText(file, "customers");
    SystemCallFaults faults;
    faults.Arm(c.fault);

    std::vector<int> results;
    std::vector<int> errors;
    const auto record = [&](int result) {
      results.push_back(result);
      errors.push_back(result == 0 ? 0 : errno);
    };
    struct stat entry {};
    record(Sys().stat(file.c_str(), &entry));
    record(Sys().mkdir(made.c_str(), 0700));
    record(Sys().stat(file.c_str(), &entry));
    record(Sys().unlink(file.c_str()));

    for (std::size_t at = 1; at <= results.size(); ++at) {
      EXPECT_EQ(results[at - 1], at == c.failing ? -1 : 0) << "call " << at;
      EXPECT_EQ(errors[at - 1], at == c.failing ? c.fault.error : 0) << "call " << at;
      EXPECT_EQ(faults.log()[at - 1].injected, at == c.failing) << "call " << at;
    }
    EXPECT_EQ(faults.fired(), c.failing != 0);
    EXPECT_EQ(Calls(faults), (std::vector<std::string_view>{"stat", "mkdir", "stat", "unlink"}));
    EXPECT_EQ(faults.calls(), 4U);
    EXPECT_EQ(faults.calls("stat"), 2U);
    EXPECT_EQ(faults.calls("open"), 0U);
    // What the failed call would have done is not done.
    EXPECT_EQ(std::filesystem::exists(made), c.failing != 2);
    EXPECT_EQ(std::filesystem::exists(file), c.failing == 4);
  }
}

// Past the limit every call fails; Reset forgets the fault, the counts and
// the log, and the limit's being reached.
TEST(SystemCallFaultsTest, PastTheLimitEveryCallFailsAndResetStartsAfresh) {
  const test::TemporaryFolder folder;
  const std::string path = folder.path().string();
  SystemCallFaults faults;
  faults.SetCallLimit(2, SysFault{std::nullopt, 0, EINTR});
  struct stat entry {};
  EXPECT_EQ(Sys().stat(path.c_str(), &entry), 0);
  EXPECT_EQ(Sys().lstat(path.c_str(), &entry), 0);
  EXPECT_FALSE(faults.limit_reached());
  for (int i = 0; i < 2; ++i) {
    errno = 0;
    EXPECT_EQ(Sys().stat(path.c_str(), &entry), -1);
    EXPECT_EQ(errno, EINTR);
  }
  EXPECT_TRUE(faults.limit_reached());
  EXPECT_FALSE(faults.fired());

  faults.SetCallLimit(0, {});
  faults.Arm(SysFault{"lstat", 1, EIO});
  faults.Reset();
  EXPECT_EQ(faults.calls(), 0U);
  EXPECT_FALSE(faults.limit_reached());
  EXPECT_EQ(Sys().lstat(path.c_str(), &entry), 0);  // the fault is gone
  EXPECT_EQ(Calls(faults), std::vector<std::string_view>{"lstat"});
}

// A close or closedir that fails has still released what it closed, as on
// Linux; a folder that cannot be opened or read is a null pointer.
TEST(SystemCallFaultsTest, EachCallFailsAsTheSystemFailsIt) {
  const test::TemporaryFolder folder;
  const std::string path = folder.path().string();
  {
    SystemCallFaults faults;
    const int descriptor = Sys().open(path.c_str(), O_RDONLY | O_DIRECTORY, 0);
    ASSERT_GE(descriptor, 0);
    faults.Arm(SysFault{"close", 1, EIO});
    errno = 0;
    EXPECT_EQ(Sys().close(descriptor), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "the descriptor is still open";
  }
  {
    SystemCallFaults faults;
    DIR* listing = Sys().opendir(path.c_str());
    ASSERT_NE(listing, nullptr);
    const int descriptor = dirfd(listing);
    faults.Arm(SysFault{"readdir", 1, EIO});
    errno = 0;
    EXPECT_EQ(Sys().readdir(listing), nullptr);
    EXPECT_EQ(errno, EIO);
    faults.Arm(SysFault{"closedir", 1, EIO});
    errno = 0;
    EXPECT_EQ(Sys().closedir(listing), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "the folder is still open";

    faults.Arm(SysFault{"opendir", 2, EMFILE});  // the second of the harness's life
    errno = 0;
    EXPECT_EQ(Sys().opendir(path.c_str()), nullptr);
    EXPECT_EQ(errno, EMFILE);
  }
}

// The harness's own calls are neither counted nor failed; a name no row has
// is refused rather than never matched.
TEST(SystemCallFaultsTest, HarnessCallsAndUnknownNames) {
  const test::TemporaryFolder folder;
  const std::string path = folder.path().string();
  SystemCallFaults faults;
  faults.Arm(SysFault{"stat", 1, EIO});
  struct stat entry {};
  {
    const test::HarnessCalls harness;
    EXPECT_EQ(Sys().stat(path.c_str(), &entry), 0);
  }
  EXPECT_EQ(faults.calls(), 0U);
  EXPECT_FALSE(faults.fired());
  EXPECT_EQ(Sys().stat(path.c_str(), &entry), -1);
  EXPECT_TRUE(faults.fired());

  EXPECT_THROW(faults.Arm(SysFault{"rename", 1, EIO}), std::invalid_argument);
  EXPECT_THROW((void)faults.calls("Stat"), std::invalid_argument);
}

}  // namespace
}  // namespace crustora::platform::posix
