// The Win32 layer's harness below the seam: the cases both layers' harnesses
// pass (support/system_call_faults_cases.h), with two calls of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "platform/win32/system_calls.h"
#include "support/system_call_faults.h"
#include "support/system_call_faults_cases.h"

namespace crustora::test {
namespace {

using platform::win32::Sys;
using platform::win32::SystemCalls;

// Two calls of the layer for the shared cases: a look-up and the making of
// a folder.
struct Win32Calls {
  static constexpr std::string_view kLookUp = "GetFileAttributesW";
  static constexpr std::string_view kMake = "CreateDirectoryW";
  static constexpr SystemError kDenied = ERROR_ACCESS_DENIED;
  static constexpr SystemError kNoDisk = ERROR_NOT_READY;
  static constexpr SystemError kMissing = ERROR_FILE_NOT_FOUND;
  static SystemCalls& Table() { return Sys(); }
  static bool LookUp(const std::filesystem::path& path) {
    return Sys().GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  static bool Make(const std::filesystem::path& path) {
    return Sys().CreateDirectoryW(path.c_str(), nullptr) != FALSE;
  }
  static SystemError LastError() { return GetLastError(); }
  static BOOL WINAPI PretendToMake(LPCWSTR /*name*/, LPSECURITY_ATTRIBUTES /*security*/) {
    return TRUE;
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Win32SystemCallFaults, SystemCallFaultsTest, Win32Calls);

}  // namespace crustora::test
