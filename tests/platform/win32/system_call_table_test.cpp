// The Win32 layer's table of system calls as the tests rely on it: each row
// named as the API it calls, and every row in reach of the harness that
// counts and fails the calls (support/win32/system_call_faults.h).

#include "platform/win32/system_calls.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/system_call.h"
#include "support/win32/system_call_faults.h"

namespace crustora::test::win32 {
namespace {

// The harness hooks every row, so that no call of the layer goes uncounted
// or beyond a fault's reach, and gives every row back to the system after.
TEST(Win32SystemCallTableTest, TheHarnessHooksEveryRowAndRestoresIt) {
  platform::win32::SystemCalls& table = platform::win32::Sys();
  {
    SystemCallFaults calls;
    platform::ForEachSystemCall(
        table, [](const auto& row) { EXPECT_NE(row.current, row.real) << row.name; });
  }
  platform::ForEachSystemCall(
      table, [](const auto& row) { EXPECT_EQ(row.current, row.real) << row.name; });
}

// A fault is armed by a row's name, so the name must be the API's: one that
// kernel32 exports, on no other row; and until a test replaces it, the row
// calls the system's own function.
TEST(Win32SystemCallTableTest, EveryRowIsNamedAsTheApiItCalls) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  std::set<std::string_view> names;
  platform::ForEachSystemCall(platform::win32::Sys(), [&](const auto& row) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " names two rows";
    EXPECT_NE(GetProcAddress(kernel32, std::string(row.name).c_str()), nullptr) << row.name;
    EXPECT_NE(row.real, nullptr) << row.name;
    EXPECT_EQ(row.current, row.real) << row.name;
  });
}

BOOL WINAPI RefuseToDelete(LPCWSTR /*name*/) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// The harness gives the rows back to the system's own functions when it ends,
// so it takes the table only as the system gives it: not while another
// harness holds it, nor with a row someone else replaced, which it leaves as
// it found it.
TEST(Win32SystemCallTableTest, TheHarnessTakesOnlyATableOfTheSystemsOwn) {
  platform::win32::SystemCalls& table = platform::win32::Sys();
  {
    SystemCallFaults calls;
    EXPECT_THROW(SystemCallFaults{}, std::logic_error);
    // The first one still counts and fails the calls.
    calls.Arm({"GetFileAttributesW", 1, ERROR_NOT_READY});
    EXPECT_EQ(table.GetFileAttributesW(L"C:\\"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_TRUE(calls.fired());
    EXPECT_EQ(calls.calls("GetFileAttributesW"), 1U);
  }
  ASSERT_TRUE(platform::ReplaceSystemCall(table, "DeleteFileW", &RefuseToDelete));
  EXPECT_THROW(SystemCallFaults{}, std::logic_error);
  EXPECT_EQ(table.DeleteFileW.current, &RefuseToDelete);
  platform::ForEachSystemCall(table, [](const auto& row) {
    if (row.name != "DeleteFileW") {
      EXPECT_EQ(row.current, row.real) << row.name;
    }
  });
  ASSERT_TRUE(platform::RestoreSystemCall(table, "DeleteFileW"));
  EXPECT_NO_THROW(SystemCallFaults{});
}

// A fault on a call the table does not have would never come.
TEST(Win32SystemCallTableTest, AFaultOnACallThatIsNoRowIsRefused) {
  SystemCallFaults calls;
  for (const std::string_view name : {"CreateFile", "createfilew", "DeleteFileA", ""}) {
    EXPECT_THROW(calls.Arm({name, 1, ERROR_ACCESS_DENIED}), std::logic_error) << name;
    EXPECT_THROW((void)calls.calls(name), std::logic_error) << name;
  }
  EXPECT_NO_THROW(calls.Arm({"CreateFileW", 1, ERROR_ACCESS_DENIED}));
  EXPECT_EQ(calls.calls("CreateFileW"), 0U);
}

}  // namespace
}  // namespace crustora::test::win32
