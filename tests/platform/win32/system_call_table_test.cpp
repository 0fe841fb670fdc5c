// The Win32 layer's table of system calls as the tests rely on it: each row
// named as the API it calls, so that a fault of the harness below the seam
// (support/system_call_faults.h) is armed by the name Windows gives it.

#include "platform/win32/system_calls.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "platform/system_call.h"

namespace crustora::test {
namespace {

// A fault is armed by a row's name, so the name must be the API's: one that
// kernel32 exports (advapi32 for the event log's calls), on no other row;
// and until a test replaces it, the row calls the system's own function.
TEST(Win32SystemCallTableTest, EveryRowIsNamedAsTheApiItCalls) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  HMODULE advapi32 = GetModuleHandleW(L"advapi32.dll");
  ASSERT_NE(advapi32, nullptr);
  std::set<std::string_view> names;
  platform::ForEachSystemCall(platform::win32::Sys(), [&](const auto& row) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " names two rows";
    const std::string name(row.name);
    EXPECT_TRUE(GetProcAddress(kernel32, name.c_str()) != nullptr ||
                GetProcAddress(advapi32, name.c_str()) != nullptr)
        << row.name;
    EXPECT_NE(row.real, nullptr) << row.name;
    EXPECT_EQ(row.current, row.real) << row.name;
  });
}

}  // namespace
}  // namespace crustora::test
