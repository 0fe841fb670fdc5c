// The executable's own path from the system, whole, when the program runs
// from a long folder outside the ANSI code page. The test copies its own
// executable there and runs the copy, which reports what the native file
// system and the folder resolution make of its location, and ends before any
// test runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/native.h"
#include "store/data_files.h"
#include "support/temporary_folder.h"
#include "support/win32/windows_test_support.h"

namespace crustora::platform::win32 {
namespace {

namespace fs = std::filesystem;
using test::win32::CorePath;

constexpr const wchar_t* kReportVariable = L"CRUSTORA_EXECUTABLE_PATH_REPORT";
// The copy's exit code once its report is written. A test run ends with 0 or
// 1, so this code tells that the copy reported and ended before its tests.
constexpr UINT kReported = 75;

// In the copy: writes the executable's path and the three folders, one a
// line, to the file the variable names, and ends the process. Elsewhere it
// does nothing, and the tests run.
[[maybe_unused]] const bool kInTheCopy = [] {
  std::wstring report(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(kReportVariable, report.data(), static_cast<DWORD>(report.size()));
  if (length == 0 || length >= report.size()) return false;
  report.resize(length);
  const std::unique_ptr<FileSystem> fs = NewNativeFileSystem();
  store::DataFiles files(*fs);
  const std::string exe = fs->ExecutablePath();
  files.ResolveFolders();
  std::ofstream out(fs::path(report), std::ios::binary);
  out << exe << '\n'
      << files.ProgramFolder() << '\n'
      << files.DataFolder() << '\n'
      << files.ControlFolder() << '\n';
  out.close();
  ExitProcess(out ? kReported : 1);
}();

// Runs `exe` with the report variable set, waits for it and gives its exit
// code; -1 when it did not start or end.
std::int64_t RunReporting(const fs::path& exe, const fs::path& report) {
  SetEnvironmentVariableW(kReportVariable, report.c_str());
  std::wstring command = L"\"" + exe.native() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(kReportVariable, nullptr);
  if (started == FALSE) {
    ADD_FAILURE() << "cannot start the copy: error " << GetLastError();
    return -1;
  }
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  DWORD exit_code = 0;
  const BOOL known = GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (waited != WAIT_OBJECT_0 || known == FALSE) {
    ADD_FAILURE() << "the copy did not end";
    return -1;
  }
  return exit_code;
}

TEST(ExecutablePathTest, IsWholeFromALongFolderOutsideTheAnsiCodePage) {
  test::TemporaryFolder temp;
  const fs::path folder = temp.path() / L"Пиццерия на углу" / L"Программы кассы и склада" /
                          L"Удаление образца базы данных" / L"店舗";
  ASSERT_TRUE(fs::create_directories(folder));
  const fs::path copy = folder / L"RemoveSampleData.exe";
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  ASSERT_NE(CopyFileW(self.c_str(), copy.c_str(), TRUE), FALSE) << GetLastError();
  const std::string expected = CorePath(copy);
  ASSERT_GT(expected.size(), 127U);
  ASSERT_GT(copy.native().size(), 127U);
  ASSERT_TRUE(test::win32::OutsideAnsiCodePage(copy.native()));

  const fs::path report = temp.path() / L"report.txt";
  // A copy that did not see the variable, or could not write the report, runs
  // or ends otherwise and gives another code.
  ASSERT_EQ(RunReporting(copy, report), std::int64_t{kReported});
  std::ifstream in(report, std::ios::binary);
  std::string exe;
  std::string program;
  std::string data;
  std::string control;
  std::getline(in, exe);
  std::getline(in, program);
  std::getline(in, data);
  std::getline(in, control);

  EXPECT_EQ(exe, expected);
  EXPECT_EQ(program, CorePath(folder) + "\\");
  EXPECT_EQ(data, CorePath(folder) + "\\DATA\\");
  EXPECT_EQ(control, CorePath(folder) + "\\CONTROL\\");
  EXPECT_TRUE(fs::is_directory(folder / L"DATA"));
  EXPECT_TRUE(fs::is_directory(folder / L"CONTROL"));
}

}  // namespace
}  // namespace crustora::platform::win32
