// The trail of a failure as the Win32 layer alone has it: each line goes to
// the debug output and, as an error event, to the Application log, with the
// system's text for the error. What both layers do is in
// platform/trail_test.cpp.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"
#include "platform/system_call.h"
#include "platform/win32/system_calls.h"
#include "support/files.h"
#include "support/temporary_folder.h"

namespace crustora::platform::win32 {
namespace {

// What reached the debug output and the event log.
struct Reported {
  std::vector<std::wstring> debug_output;
  std::vector<std::wstring> sources;  // as registered
  std::vector<WORD> types;
  std::vector<std::wstring> events;  // each event's one text
  int deregistered = 0;
};
Reported reported;

// A fixed text, as the system's message table gives it: with its line end.
DWORD WINAPI FixedText(DWORD /*flags*/, DWORD /*message*/, LPWSTR text, DWORD size) {
  const std::wstring fixed = L"Access is denied.\r\n";
  if (size <= fixed.size()) return 0;
  fixed.copy(text, fixed.size());
  text[fixed.size()] = L'\0';
  return static_cast<DWORD>(fixed.size());
}
DWORD WINAPI NoText(DWORD /*flags*/, DWORD /*message*/, LPWSTR /*text*/, DWORD /*size*/) {
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return 0;
}
void WINAPI KeepOutput(LPCWSTR line) { reported.debug_output.emplace_back(line); }
// NOLINTNEXTLINE(performance-no-int-to-ptr): a handle of the test's own
HANDLE const kSource = reinterpret_cast<HANDLE>(0x4242);
HANDLE WINAPI Register(LPCWSTR server, LPCWSTR source) {
  if (server != nullptr) return nullptr;
  reported.sources.emplace_back(source);
  return kSource;
}
HANDLE WINAPI Unregistered(LPCWSTR /*server*/, LPCWSTR /*source*/) {
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}
BOOL WINAPI Report(HANDLE log, WORD type, WORD /*category*/, DWORD /*event*/, PSID /*user*/,
                   WORD count, DWORD /*size*/, LPCWSTR* texts, LPVOID /*data*/) {
  if (log != kSource || count != 1) return FALSE;
  reported.types.push_back(type);
  reported.events.emplace_back(texts[0]);
  return TRUE;
}
BOOL WINAPI Deregister(HANDLE log) {
  if (log == kSource) ++reported.deregistered;
  return TRUE;
}
HANDLE WINAPI OpenRefused(LPCWSTR /*name*/, DWORD /*access*/, DWORD /*share*/,
                          LPSECURITY_ATTRIBUTES /*security*/, DWORD /*disposition*/,
                          DWORD /*flags*/, HANDLE /*template_file*/) {
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

class Win32TrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reported = {};
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "CreateFileW", &OpenRefused));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "OutputDebugStringW", &KeepOutput));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "RegisterEventSourceW", &Register));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "ReportEventW", &Report));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "DeregisterEventSource", &Deregister));
  }
  void TearDown() override { RestoreSystemCalls(Sys()); }

  Status OpenConfiguration() {
    std::unique_ptr<File> file;
    return fs_->OpenFile(test::CorePathOf(temporary_.path() / "Crustora.CFG"),
                         OpenMode::kOpenAlways, file);
  }
  std::wstring Line(const std::wstring& error) const {
    return L"CreateFileW " + (temporary_.path() / "Crustora.CFG").wstring() + L": " + error;
  }

  test::TemporaryFolder temporary_;
  std::unique_ptr<FileSystem> fs_ = NewNativeFileSystem();
};

// The line, with the system's text for the error on one line, goes to the
// debug output and as an error event under the source RemoveSampleData,
// whose handle is given back.
TEST_F(Win32TrailTest, ALineGoesToTheDebugOutputAndTheApplicationLog) {
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "FormatMessageW", &FixedText));
  EXPECT_EQ(OpenConfiguration(), Status::kPermissionDenied);
  const std::wstring line = Line(L"error 5 (Access is denied.)");
  EXPECT_EQ(reported.debug_output, std::vector<std::wstring>{L"RemoveSampleData: " + line + L"\n"});
  EXPECT_EQ(reported.sources, std::vector<std::wstring>{L"RemoveSampleData"});
  EXPECT_EQ(reported.types, std::vector<WORD>{EVENTLOG_ERROR_TYPE});
  EXPECT_EQ(reported.events, std::vector<std::wstring>{line});
  EXPECT_EQ(reported.deregistered, 1);
}

// An error the system has no text for is given by its code alone; an event
// log that cannot be reached leaves the debug output's line, and nothing the
// program does changes.
TEST_F(Win32TrailTest, NoTextAndNoEventLogLeaveTheCodeInTheDebugOutput) {
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "FormatMessageW", &NoText));
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "RegisterEventSourceW", &Unregistered));
  EXPECT_EQ(OpenConfiguration(), Status::kPermissionDenied);
  EXPECT_EQ(reported.debug_output,
            std::vector<std::wstring>{L"RemoveSampleData: " + Line(L"error 5") + L"\n"});
  EXPECT_TRUE(reported.events.empty());
  EXPECT_EQ(reported.deregistered, 0);
}

}  // namespace
}  // namespace crustora::platform::win32
