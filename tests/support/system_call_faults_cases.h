#pragma once

// The cases every harness below the seam (support/system_call_faults.h)
// passes, one typed test suite for both layers: each layer's test file
// instantiates it with its own `Calls`, which names two of its calls and the
// errors they give:
//
//   struct Calls {
//     static constexpr std::string_view kLookUp, kMake;  // the rows' names
//     static constexpr SystemError kDenied, kNoDisk, kMissing;
//     static auto& Table();                         // the layer's table
//     static bool LookUp(const std::filesystem::path& path);  // one call each,
//     static bool Make(const std::filesystem::path& path);    // true: it did
//     static SystemError LastError();
//     static ... PretendToMake(...);  // a function that may stand in for kMake's row
//   };
//
// Each case makes real calls through the layer's table.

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
#include "support/system_call_faults.h"
#include "support/temporary_folder.h"

namespace crustora::test {

template <typename LayerCalls>
class SystemCallFaultsTest : public ::testing::Test {};

TYPED_TEST_SUITE_P(SystemCallFaultsTest);

inline std::vector<std::string_view> CallsLogged(const SystemCallFaults& faults) {
  std::vector<std::string_view> calls;
  for (const SysEvent& event : faults.log()) calls.push_back(event.call);
  return calls;
}

// Every row is hooked while the harness lives, has the errors it may fail
// with, and is the system's own again afterwards.
TYPED_TEST_P(SystemCallFaultsTest, EveryRowIsHookedAndHasItsErrorsAndIsGivenBack) {
  {
    const SystemCallFaults faults;
    platform::ForEachSystemCall(TypeParam::Table(), [](const auto& row) {
      EXPECT_FALSE(ErrorsOf(row.name).empty()) << row.name;
      EXPECT_NE(row.current, row.real) << row.name << " is not counted";
    });
  }
  platform::ForEachSystemCall(TypeParam::Table(), [](const auto& row) {
    EXPECT_EQ(row.current, row.real) << row.name << " was not given back";
  });
  EXPECT_TRUE(ErrorsOf("rename").empty());
  EXPECT_TRUE(ErrorsOf("").empty());
}

// The fault fails the N-th call of its row, or the N-th call of any row,
// once: the failure value and the fault's error, nothing done. Every call is
// logged in order, with how it ended.
TYPED_TEST_P(SystemCallFaultsTest, TheArmedCallFailsOnce) {
  struct Case {
    SysFault fault;
    std::size_t failing;  // the position in the run of the call that fails
  };
  for (const Case& c : {
           Case{{TypeParam::kLookUp, 2, TypeParam::kDenied}, 3},
           Case{{TypeParam::kMake, 1, TypeParam::kNoDisk}, 2},
           Case{{TypeParam::kLookUp, 1, TypeParam::kDenied}, 1},
           Case{{std::nullopt, 3, TypeParam::kNoDisk}, 3},
           Case{{std::nullopt, 2, TypeParam::kDenied}, 2},
           Case{{TypeParam::kMake, 2, TypeParam::kNoDisk}, 0},    // there is no second folder made
           Case{{TypeParam::kLookUp, 0, TypeParam::kNoDisk}, 0},  // occurrence 0 fails nothing
       }) {
    SCOPED_TRACE(Describe(c.fault));
    const TemporaryFolder folder;
    const std::filesystem::path made = folder.path() / "DATA";
    SystemCallFaults faults;
    faults.Arm(c.fault);

    std::vector<bool> done;
    std::vector<SystemError> errors;
    const auto record = [&](bool ok) {
      errors.push_back(ok ? 0 : TypeParam::LastError());
      done.push_back(ok);
    };
    record(TypeParam::LookUp(folder.path()));
    record(TypeParam::Make(made));
    record(TypeParam::LookUp(folder.path()));

    for (std::size_t at = 1; at <= done.size(); ++at) {
      const SysEvent& event = faults.log()[at - 1];
      EXPECT_EQ(done[at - 1], at != c.failing) << "call " << at;
      EXPECT_EQ(errors[at - 1], at == c.failing ? c.fault.error : 0) << "call " << at;
      EXPECT_EQ(event.injected, at == c.failing) << "call " << at;
      EXPECT_EQ(event.failed, at == c.failing) << "call " << at;
      EXPECT_EQ(event.error, at == c.failing ? c.fault.error : 0) << "call " << at;
    }
    EXPECT_EQ(faults.fired(), c.failing != 0);
    EXPECT_EQ(CallsLogged(faults), (std::vector<std::string_view>{
                                       TypeParam::kLookUp, TypeParam::kMake, TypeParam::kLookUp}));
    EXPECT_EQ(faults.log()[1].path, made);
    EXPECT_EQ(faults.calls(), 3U);
    EXPECT_EQ(faults.calls(TypeParam::kLookUp), 2U);
    EXPECT_EQ(faults.calls(TypeParam::kMake), 1U);
    // What the failed call would have done is not done.
    EXPECT_EQ(std::filesystem::is_directory(made), c.failing != 2);
  }
}

// A call that fails of itself is logged with the error the system gave, and
// the caller still sees that error.
TYPED_TEST_P(SystemCallFaultsTest, ACallThatFailsOfItselfIsLoggedAsTheSystemFailedIt) {
  const TemporaryFolder folder;
  SystemCallFaults faults;
  EXPECT_FALSE(TypeParam::LookUp(folder.path() / "missing"));
  EXPECT_EQ(TypeParam::LastError(), TypeParam::kMissing);
  ASSERT_EQ(faults.calls(), 1U);
  EXPECT_TRUE(faults.log()[0].failed);
  EXPECT_EQ(faults.log()[0].error, TypeParam::kMissing);
  EXPECT_FALSE(faults.log()[0].injected);
  EXPECT_FALSE(faults.fired());
}

// Past the limit every call fails with the limit's error; Reset forgets the
// fault, the counts, the log and the limit's being reached.
TYPED_TEST_P(SystemCallFaultsTest, PastTheLimitEveryCallFailsAndResetStartsAfresh) {
  const TemporaryFolder folder;
  SystemCallFaults faults;
  faults.SetCallLimit(2);
  EXPECT_TRUE(TypeParam::LookUp(folder.path()));
  EXPECT_TRUE(TypeParam::LookUp(folder.path()));
  EXPECT_FALSE(faults.limit_reached());
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(TypeParam::LookUp(folder.path()));
    EXPECT_EQ(TypeParam::LastError(), SystemCallFaults::kLimitError);
  }
  EXPECT_TRUE(faults.limit_reached());
  EXPECT_FALSE(faults.fired());

  faults.SetCallLimit(0);
  faults.Arm(SysFault{TypeParam::kLookUp, 1, TypeParam::kDenied});
  faults.Reset();
  EXPECT_EQ(faults.calls(), 0U);
  EXPECT_FALSE(faults.limit_reached());
  EXPECT_TRUE(TypeParam::LookUp(folder.path()));  // the fault is gone
  EXPECT_EQ(CallsLogged(faults), std::vector<std::string_view>{TypeParam::kLookUp});
}

// The harness's own calls are neither counted nor failed.
TYPED_TEST_P(SystemCallFaultsTest, TheHarnesssOwnCallsAreNotCounted) {
  const TemporaryFolder folder;
  SystemCallFaults faults;
  faults.Arm(SysFault{TypeParam::kLookUp, 1, TypeParam::kDenied});
  {
    const HarnessCalls harness;
    EXPECT_TRUE(TypeParam::LookUp(folder.path()));
  }
  EXPECT_EQ(faults.calls(), 0U);
  EXPECT_FALSE(faults.fired());
  EXPECT_FALSE(TypeParam::LookUp(folder.path()));
  EXPECT_TRUE(faults.fired());
}

// What would fail nothing, or lose a row, is refused: a fault or a count of
// a name no row has (std::invalid_argument), a second harness, and a table
// with a row someone else replaced, which the harness leaves as it found it
// (std::logic_error).
TYPED_TEST_P(SystemCallFaultsTest, WhatWouldFailNothingOrLoseARowIsRefused) {
  {
    SystemCallFaults faults;
    for (const std::string_view name : {"rename", "Stat", "createfilew", ""}) {
      EXPECT_THROW(faults.Arm(SysFault{name, 1, TypeParam::kDenied}), std::invalid_argument)
          << name;
      EXPECT_THROW((void)faults.calls(name), std::invalid_argument) << name;
    }
    EXPECT_THROW(SystemCallFaults{}, std::logic_error);
    // The first one still counts and fails the calls.
    faults.Arm(SysFault{TypeParam::kLookUp, 1, TypeParam::kDenied});
    EXPECT_FALSE(TypeParam::LookUp(std::filesystem::temp_directory_path()));
    EXPECT_TRUE(faults.fired());
  }
  ASSERT_TRUE(
      platform::ReplaceSystemCall(TypeParam::Table(), TypeParam::kMake, &TypeParam::PretendToMake));
  EXPECT_THROW(SystemCallFaults{}, std::logic_error);
  platform::ForEachSystemCall(TypeParam::Table(), [](const auto& row) {
    EXPECT_EQ(row.current == row.real, row.name != TypeParam::kMake) << row.name;
  });
  ASSERT_TRUE(platform::RestoreSystemCall(TypeParam::Table(), TypeParam::kMake));
  EXPECT_NO_THROW(SystemCallFaults{});
}

// The layer asks for its executable's path through the table, and the
// harness answers it as the system would for a program run from elsewhere.
TYPED_TEST_P(SystemCallFaultsTest, TheExecutablesPathIsWhereTheTestSaysItIs) {
  const TemporaryFolder folder;
  const std::filesystem::path exe = folder.path() / "Program Files" / "RemoveSampleData.exe";
  const std::unique_ptr<platform::FileSystem> native = platform::NewNativeFileSystem();
  const std::string real = native->ExecutablePath();
  SystemCallFaults faults;
  faults.SetExecutablePath(exe);
  EXPECT_EQ(native->ExecutablePath(), exe.string());
  faults.SetExecutablePath({});
  EXPECT_EQ(native->ExecutablePath(), real);
}

REGISTER_TYPED_TEST_SUITE_P(SystemCallFaultsTest, EveryRowIsHookedAndHasItsErrorsAndIsGivenBack,
                            TheArmedCallFailsOnce,
                            ACallThatFailsOfItselfIsLoggedAsTheSystemFailedIt,
                            PastTheLimitEveryCallFailsAndResetStartsAfresh,
                            TheHarnesssOwnCallsAreNotCounted,
                            WhatWouldFailNothingOrLoseARowIsRefused,
                            TheExecutablesPathIsWhereTheTestSaysItIs);

}  // namespace crustora::test
