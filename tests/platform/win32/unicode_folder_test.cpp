// The utility installed in a folder whose name the ANSI code page cannot
// spell, or whose path is longer than the 128 characters the suite's other
// programs allow: the folders resolve, and data files open, read, write, are
// found and are deleted there.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/native.h"
#include "platform/status.h"
#include "store/data_files.h"
#include "support/program_folder.h"
#include "support/temporary_folder.h"
#include "support/win32/windows_test_support.h"

namespace crustora::store {
namespace {

namespace fs = std::filesystem;
using platform::Status;
using test::win32::CorePath;

struct FolderCase {
  const char* label;
  std::wstring name;
  bool outside_ansi;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.label; }

class InstallFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(InstallFolderTest, DataFilesWorkThere) {
  const FolderCase& c = GetParam();
  if (c.outside_ansi) {
    ASSERT_TRUE(test::win32::OutsideAnsiCodePage(c.name))
        << "the ANSI code page " << GetACP() << " spells this name; the case proves nothing";
  }
  test::TemporaryFolder temp;
  const fs::path program = temp.path() / c.name;
  ASSERT_TRUE(fs::create_directories(program));
  const std::string exe = CorePath(program / L"RemoveSampleData.exe");
  const std::unique_ptr<platform::FileSystem> real = platform::NewNativeFileSystem();
  test::ProgramFolderFileSystem fs(*real, exe);
  DataFiles files(fs);

  files.ResolveFolders();
  EXPECT_EQ(files.ProgramFolder(), CorePath(program) + "\\");
  EXPECT_EQ(files.DataFolder(), CorePath(program) + "\\DATA\\");
  EXPECT_EQ(files.ControlFolder(), CorePath(program) + "\\CONTROL\\");
  EXPECT_TRUE(fs::is_directory(program / L"DATA"));
  EXPECT_TRUE(fs::is_directory(program / L"CONTROL"));

  const std::vector<std::uint8_t> record(128, 0x5A);
  const std::int32_t channel = files.OpenDataFile(kExtrasFile);
  ASSERT_EQ(channel, 22);
  EXPECT_EQ(files.WriteRecord(channel, 2, record), store::Status::kOk);
  std::vector<std::uint8_t> back(128, 0);
  EXPECT_EQ(files.ReadRecord(channel, 2, back), store::Status::kOk);
  EXPECT_EQ(back, record);
  EXPECT_EQ(files.DataFileSize(channel), 256U);
  files.CloseDataFile(channel);
  EXPECT_EQ(fs::file_size(program / L"DATA" / L"CrusExtr.DAT"), 256U);

  EXPECT_EQ(files.DataFileExists(kExtrasFile), -1);
  EXPECT_EQ(files.DeleteDataFile(kExtrasFile), store::Status::kOk);
  EXPECT_FALSE(fs::exists(program / L"DATA" / L"CrusExtr.DAT"));
  EXPECT_EQ(files.DataFileExists(kExtrasFile), 0);
}

// Nested folders whose path, with the program's name, passes 127 characters.
std::wstring LongPath() {
  std::wstring path;
  for (int level = 0; level < 4; ++level) {
    if (!path.empty()) path += L"\\";
    path += L"Store Back Office Level " + std::to_wstring(level) + L" Programs";
  }
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, InstallFolderTest,
    ::testing::Values(FolderCase{"Cyrillic", L"Пиццерия Магазин", true},
                      FolderCase{"Japanese", L"ピザ店舗データ", true},
                      FolderCase{"Greek", L"Πιτσαρία", true}, FolderCase{"Long", LongPath(), false},
                      FolderCase{"LongCyrillic", LongPath() + L"\\Касса", true}),
    [](const ::testing::TestParamInfo<FolderCase>& test) { return test.param.label; });

}  // namespace
}  // namespace crustora::store
