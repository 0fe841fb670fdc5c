// The trail of a failure on Win32: one line in the debug output for a call
// that failed, with the call, the path and the system's error, and nothing
// the program does changes with it.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"
#include "platform/system_call.h"
#include "platform/win32/system_calls.h"
#include "support/files.h"
#include "support/temporary_folder.h"
#include "support/win32/windows_test_support.h"

namespace crustora::platform::win32 {
namespace {

// The lines the program wrote to the debug output, and whether writing
// fails (it then writes nothing).
std::vector<std::wstring>& Written() {
  static std::vector<std::wstring> lines;
  return lines;
}
bool output_fails = false;

void WINAPI CaptureOutput(LPCWSTR line) {
  if (!output_fails) Written().emplace_back(line);
}

HANDLE WINAPI OpenRefused(LPCWSTR /*name*/, DWORD /*access*/, DWORD /*share*/,
                          LPSECURITY_ATTRIBUTES /*security*/, DWORD /*disposition*/,
                          DWORD /*flags*/, HANDLE /*template_file*/) {
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}

BOOL WINAPI DiskFull(HANDLE /*file*/, LPCVOID /*data*/, DWORD /*size*/, LPDWORD written,
                     LPOVERLAPPED /*overlapped*/) {
  if (written != nullptr) *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

class TrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Written().clear();
    output_fails = false;
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "OutputDebugStringW", &CaptureOutput));
  }
  void TearDown() override { RestoreSystemCalls(Sys()); }

  std::string Path(const char* name) const {
    return test::win32::CorePath(temporary_.path() / name);
  }
  std::wstring WidePath(const char* name) const { return (temporary_.path() / name).wstring(); }

  test::TemporaryFolder temporary_;
  std::unique_ptr<FileSystem> fs_ = NewNativeFileSystem();
};

TEST_F(TrailTest, AFailedOpenLeavesTheCallThePathAndTheError) {
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "CreateFileW", &OpenRefused));
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(Path("Crustora.CFG"), OpenMode::kOpenAlways, file),
            Status::kPermissionDenied);
  ASSERT_EQ(Written().size(), 1U);
  const std::wstring expected =
      L"RemoveSampleData: CreateFileW " + WidePath("Crustora.CFG") + L": error 5";
  EXPECT_EQ(Written()[0].substr(0, expected.size()), expected) << Written()[0].size();
  EXPECT_EQ(Written()[0].back(), L'\n');
}

// A call on a handle is named with the file it is open on.
TEST_F(TrailTest, AFailedWriteNamesItsFile) {
  test::WriteText(temporary_.path() / "CrusHist.DAT", "");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_->OpenFile(Path("CrusHist.DAT"), OpenMode::kOpenExisting, file), Status::kOk);
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "WriteFile", &DiskFull));
  const std::vector<std::uint8_t> record(64, 0xAB);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(0, record, written), Status::kDiskFull);
  ASSERT_EQ(Written().size(), 1U);
  EXPECT_NE(Written()[0].find(L"WriteFile "), std::wstring::npos) << Written()[0].size();
  EXPECT_NE(Written()[0].find(L"CrusHist.DAT: error 112"), std::wstring::npos);
}

// A folder's name goes into the line with its control characters escaped
// as syslog daemons show them: it can neither begin a line of its own
// (a line feed) nor drive a terminal (an escape, a C1 control sequence
// introducer); a letter of another script stays as it is.
TEST_F(TrailTest, ControlCharactersInANameAreEscaped) {
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "CreateFileW", &OpenRefused));
  std::unique_ptr<File> file;
  // The core's path is UTF-8: the name's bytes are put after the folder's.
  const std::string path = test::win32::CorePath(temporary_.path()) +
                           "\\Caf\xc3\xa9\n<11>sshd[99]: Accepted\x1b[2J\x7f\xc2\x9b";
  EXPECT_EQ(fs_->OpenFile(path, OpenMode::kOpenAlways, file), Status::kPermissionDenied);
  ASSERT_EQ(Written().size(), 1U);
  const std::wstring expected = L"RemoveSampleData: CreateFileW " + WidePath("") +
                                L"Caf\u00e9#012<11>sshd[99]: Accepted#033[2J#177#233: error 5";
  EXPECT_EQ(Written()[0].substr(0, expected.size()), expected) << Written()[0].size();
}

// A name that is not there is an answer, not a failure.
TEST_F(TrailTest, AMissingFileLeavesNoLine) {
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(Path("CrusCust.DAT"), OpenMode::kOpenExisting, file),
            Status::kFileNotFound);
  EXPECT_TRUE(Written().empty());
}

TEST_F(TrailTest, AFailedOutputChangesNothing) {
  output_fails = true;
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "CreateFileW", &OpenRefused));
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(Path("Crustora.CFG"), OpenMode::kOpenAlways, file),
            Status::kPermissionDenied);
  EXPECT_EQ(file, nullptr);
  EXPECT_TRUE(Written().empty());
}

}  // namespace
}  // namespace crustora::platform::win32
