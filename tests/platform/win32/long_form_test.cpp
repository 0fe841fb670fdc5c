// Paths reach the system in the long form, whatever their length: the form
// against known answers, the way back for what the user sees, and a store
// in a folder of 300 characters whose every call names its path so.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/system_call.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/text.h"
#include "store/catalogue.h"
#include "store/data_files.h"
#include "support/print_status.h"
#include "support/program_folder.h"
#include "support/temporary_folder.h"
#include "support/win32/windows_test_support.h"

namespace crustora::platform::win32 {
namespace {

namespace fs = std::filesystem;

struct Form {
  std::wstring_view path;
  std::wstring_view expected;
  friend void PrintTo(const Form& value, std::ostream* out) {
    *out << test::win32::CorePath(fs::path(value.path));
  }
};

class LongFormTest : public ::testing::TestWithParam<Form> {};

TEST_P(LongFormTest, GivesTheFormTheSystemTakesAsItIs) {
  EXPECT_EQ(LongForm(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LongFormTest,
    ::testing::Values(
        // A drive, a drive's root, a share, a share's root.
        Form{L"C:\\SHOP\\DATA\\Crustora.CFG", L"\\\\?\\C:\\SHOP\\DATA\\Crustora.CFG"},
        Form{L"S:\\DATA\\", L"\\\\?\\S:\\DATA\\"}, Form{L"s:\\", L"\\\\?\\s:\\"},
        Form{L"\\\\server\\pos\\Crustora\\DATA\\", L"\\\\?\\UNC\\server\\pos\\Crustora\\DATA\\"},
        Form{L"\\\\server\\pos\\", L"\\\\?\\UNC\\server\\pos\\"},
        Form{L"\\\\server\\pos", L"\\\\?\\UNC\\server\\pos"},
        // '/' separates in the usual form, and is a name's in the long one.
        Form{L"C:/SHOP/DATA/", L"\\\\?\\C:\\SHOP\\DATA\\"},
        Form{L"//server/pos/DATA/", L"\\\\?\\UNC\\server\\pos\\DATA\\"},
        // A name that begins with a dot is a name.
        Form{L"C:\\SHOP\\.old\\", L"\\\\?\\C:\\SHOP\\.old\\"},
        // Already in the long form, or a device's: kept.
        Form{L"\\\\?\\C:\\SHOP\\", L"\\\\?\\C:\\SHOP\\"},
        Form{L"\\\\?\\UNC\\server\\pos\\", L"\\\\?\\UNC\\server\\pos\\"},
        Form{L"\\\\?\\C:\\a/b", L"\\\\?\\C:\\a/b"}, Form{L"\\\\.\\C:", L"\\\\.\\C:"},
        Form{L"//?/C:/SHOP/", L"\\\\?\\C:\\SHOP\\"},
        // Found from the current folder or drive: kept.
        Form{L"", L""}, Form{L".", L"."}, Form{L"SHOP\\DATA\\", L"SHOP\\DATA\\"},
        Form{L"C:SHOP\\", L"C:SHOP\\"}, Form{L"\\SHOP\\", L"\\SHOP\\"},
        Form{L"UNC\\server\\pos\\", L"UNC\\server\\pos\\"},
        // No share to name.
        Form{L"\\\\server\\", L"\\\\server\\"}, Form{L"\\\\server", L"\\\\server"},
        Form{L"\\\\\\pos\\", L"\\\\\\pos\\"},
        // What the usual form resolves stays for it to resolve.
        Form{L"C:\\SHOP\\..\\DATA\\", L"C:\\SHOP\\..\\DATA\\"},
        Form{L"C:\\SHOP\\.\\DATA\\", L"C:\\SHOP\\.\\DATA\\"},
        Form{L"C:\\SHOP\\\\DATA\\", L"C:\\SHOP\\\\DATA\\"},
        Form{L"C:/SHOP/../DATA/", L"C:\\SHOP\\..\\DATA\\"},
        Form{L"\\\\server\\pos\\..\\other\\", L"\\\\server\\pos\\..\\other\\"}));

class UserFormTest : public ::testing::TestWithParam<Form> {};

TEST_P(UserFormTest, TakesTheLongFormOff) {
  EXPECT_EQ(UserForm(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UserFormTest,
    ::testing::Values(Form{L"\\\\?\\C:\\SHOP\\DATA\\", L"C:\\SHOP\\DATA\\"},
                      Form{L"\\\\?\\S:\\", L"S:\\"},
                      Form{L"\\\\?\\UNC\\server\\pos\\Crustora\\", L"\\\\server\\pos\\Crustora\\"},
                      Form{L"\\\\?\\unc\\server\\pos\\", L"\\\\server\\pos\\"},
                      Form{L"C:\\SHOP\\", L"C:\\SHOP\\"},
                      Form{L"\\\\server\\pos\\", L"\\\\server\\pos\\"},
                      Form{L"UNC\\server\\pos\\", L"UNC\\server\\pos\\"}, Form{L"", L""}));

// What GetModuleFileNameW answers, as the system may give it.
std::wstring module_answer;

DWORD WINAPI ScriptedModuleName(HMODULE /*module*/, LPWSTR name, DWORD size) {
  const std::size_t length = std::min<std::size_t>(module_answer.size(), size - 1);
  std::copy_n(module_answer.begin(), length, name);
  name[length] = L'\0';
  return static_cast<DWORD>(length);
}

struct Executable {
  std::wstring_view answer;
  std::string_view path;
  std::string_view data_folder;  // empty: no program folder
  friend void PrintTo(const Executable& value, std::ostream* out) { *out << value.path; }
};

class ExecutableFormTest : public ::testing::TestWithParam<Executable> {
 protected:
  void TearDown() override { RestoreSystemCalls(Sys()); }
};

// The executable's path, and so the folders and the boxes that name them, as
// the user knows it: without the long form the system may answer in.
TEST_P(ExecutableFormTest, IsThePathAsTheUserKnowsIt) {
  module_answer = GetParam().answer;
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "GetModuleFileNameW", &ScriptedModuleName));
  const std::unique_ptr<FileSystem> native = platform::NewNativeFileSystem();
  EXPECT_EQ(native->ExecutablePath(), GetParam().path);
  // Where the folder is there or not, its name is worked out first; no
  // folder is made where none of these lies.
  test::ProgramFolderFileSystem none_made(*native, native->ExecutablePath());
  store::DataFiles files(none_made);
  files.ResolveFolders();
  EXPECT_EQ(files.DataFolder(), GetParam().data_folder);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExecutableFormTest,
    ::testing::Values(Executable{L"\\\\?\\Q:\\No such shop\\RemoveSampleData.exe",
                                 "Q:\\No such shop\\RemoveSampleData.exe",
                                 "Q:\\No such shop\\DATA\\"},
                      Executable{L"\\\\?\\UNC\\no-such-server\\pos\\RemoveSampleData.exe",
                                 "\\\\no-such-server\\pos\\RemoveSampleData.exe",
                                 "\\\\no-such-server\\pos\\DATA\\"},
                      Executable{L"Q:\\No such shop\\RemoveSampleData.exe",
                                 "Q:\\No such shop\\RemoveSampleData.exe",
                                 "Q:\\No such shop\\DATA\\"},
                      // Wine's answer for a program started from a share.
                      Executable{L"UNC\\no-such-server\\pos\\RemoveSampleData.exe",
                                 "UNC\\no-such-server\\pos\\RemoveSampleData.exe", ""}));

// The paths the rows that name one were called with, each call passed on to
// the system.
std::vector<std::wstring>& Named() {
  static std::vector<std::wstring> paths;
  return paths;
}

DWORD WINAPI NotedAttributes(LPCWSTR name) {
  Named().emplace_back(name);
  return ::GetFileAttributesW(name);
}
BOOL WINAPI NotedCreateDirectory(LPCWSTR name, LPSECURITY_ATTRIBUTES security) {
  Named().emplace_back(name);
  return ::CreateDirectoryW(name, security);
}
HANDLE WINAPI NotedCreateFile(LPCWSTR name, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE template_file) {
  Named().emplace_back(name);
  return ::CreateFileW(name, access, share, security, disposition, flags, template_file);
}
HANDLE WINAPI NotedFindFirst(LPCWSTR name, LPWIN32_FIND_DATAW found) {
  Named().emplace_back(name);
  return ::FindFirstFileW(name, found);
}
BOOL WINAPI NotedDelete(LPCWSTR name) {
  Named().emplace_back(name);
  return ::DeleteFileW(name);
}
BOOL WINAPI NotedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  Named().emplace_back(from);
  Named().emplace_back(to);
  return ::MoveFileExW(from, to, flags);
}

class LongFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Named().clear();
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "GetFileAttributesW", &NotedAttributes));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "CreateDirectoryW", &NotedCreateDirectory));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "CreateFileW", &NotedCreateFile));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "FindFirstFileW", &NotedFindFirst));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "DeleteFileW", &NotedDelete));
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "MoveFileExW", &NotedMove));
  }
  void TearDown() override { RestoreSystemCalls(Sys()); }
};

// A program folder of 300 characters, past the 260 of the usual form: the
// store is made, written, read, searched, renamed in and deleted from, and
// every path the layer hands the system is the long form of one in the
// folder. The folders the core names stay the user's, without that form.
TEST_F(LongFolderTest, AStoreInAFolderOf300CharactersWorksAndNamesItsPathsInTheLongForm) {
  test::TemporaryFolder temp;
  fs::path folder = temp.path();
  while (folder.native().size() < 200) folder /= std::wstring(40, L'x');
  folder /= std::wstring(300 - folder.native().size() - 1, L'y');
  const std::wstring user = folder.native();
  ASSERT_TRUE(fs::create_directories(folder));
  ASSERT_EQ(user.size(), 300U);
  ASSERT_EQ(user.substr(1, 2), L":\\");
  const std::unique_ptr<FileSystem> native = platform::NewNativeFileSystem();
  test::ProgramFolderFileSystem in_folder(*native,
                                          test::win32::CorePath(folder / L"RemoveSampleData.exe"));
  store::DataFiles files(in_folder);
  files.ResolveFolders();
  EXPECT_EQ(files.DataFolder(), test::win32::CorePath(folder) + "\\DATA\\");
  ASSERT_EQ(files.StoreLockStatus(), store::Status::kOk);

  const std::vector<std::uint8_t> record(64, 0x5A);
  store::Status status = store::Status::kOther;
  const std::int32_t channel =
      files.OpenDataFile(store::kHistoryFile, OpenMode::kCreateNew, &status);
  ASSERT_NE(channel, 0);
  EXPECT_EQ(status, store::Status::kOk);
  EXPECT_EQ(files.WriteRecord(channel, 1, record), store::Status::kOk);
  std::vector<std::uint8_t> read(64, 0);
  EXPECT_EQ(files.ReadRecord(channel, 1, read), store::Status::kOk);
  EXPECT_EQ(read, record);
  files.CloseDataFile(channel);
  EXPECT_EQ(files.DataFileExists(store::kHistoryFile), store::kTrue16);
  EXPECT_EQ(files.RenameDataFile(store::kHistoryFile, store::kOrderFile), store::Status::kOk);
  std::vector<std::string> names;
  EXPECT_EQ(files.ListDataFiles("Crus", names), store::Status::kOk);
  EXPECT_EQ(names, std::vector<std::string>{std::string(store::kOrderFile)});
  EXPECT_EQ(files.FlushDataFolder(), store::Status::kOk);
  EXPECT_EQ(files.DeleteDataFile(store::kOrderFile), store::Status::kOk);
  files.LetGoOfStore();
  EXPECT_FALSE(fs::exists(folder / L"DATA" / store::kOrderFile));
  EXPECT_TRUE(fs::is_directory(folder / L"CONTROL"));

  ASSERT_FALSE(Named().empty());
  const std::wstring long_form = L"\\\\?\\" + user + L"\\";
  for (const std::wstring& path : Named()) {
    EXPECT_EQ(path.substr(0, long_form.size()), long_form) << test::win32::CorePath(path);
  }
}

}  // namespace
}  // namespace crustora::platform::win32
