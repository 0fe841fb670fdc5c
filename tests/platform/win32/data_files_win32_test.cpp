// The data file layer over the Win32 file system where Windows itself decides:
// attributes set with SetFileAttributesW, names in other letter case, and
// files that another program holds open.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "store/catalogue.h"
#include "store/data_files.h"
#include "support/print_status.h"
#include "support/program_folder.h"
#include "support/win32/windows_test_support.h"

namespace crustora::store {
namespace {

namespace fs = std::filesystem;
using store::Status;
using test::ProgramFolder;
using test::win32::HeldFile;

// Sets the attributes one at a time, read-only last, as a user would in the
// file's properties: Wine keeps hidden and system in an extended attribute,
// which a file that is already read-only no longer takes.
void SetAttributes(const fs::path& path, DWORD attributes) {
  constexpr std::array<DWORD, 4> kInOrder{FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_HIDDEN,
                                          FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_READONLY};
  DWORD applied = 0;
  for (const DWORD bit : kInOrder) {
    if ((attributes & bit) == 0) continue;
    applied |= bit;
    ASSERT_NE(SetFileAttributesW(path.c_str(), applied), FALSE) << GetLastError();
  }
  if (applied == 0) {
    ASSERT_NE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL), FALSE) << GetLastError();
  }
  ASSERT_EQ(GetFileAttributesW(path.c_str()) & applied, applied);
}

class DataFilesWin32Test : public ::testing::Test {
 protected:
  void SetUp() override { files_.ResolveFolders(); }
  fs::path Data(std::string_view name) const { return folder_.data() / std::string(name); }

  ProgramFolder folder_;
  DataFiles files_{folder_.fs()};
};

TEST_F(DataFilesWin32Test, WindowsAttributesDecideWhatIsFoundAndWhatIsDeleted) {
  struct Case {
    std::string_view name;
    DWORD attributes;  // 0: a folder of that name
    bool found;
    Status deletion;
    bool stays;
  };
  const std::vector<Case> cases{
      {"Crustora.CFG", FILE_ATTRIBUTE_NORMAL, true, Status::kOk, false},
      {"CrusExtr.DAT", FILE_ATTRIBUTE_ARCHIVE, true, Status::kOk, false},
      {"CrusCust.DAT", FILE_ATTRIBUTE_READONLY, true, Status::kPermissionDenied, true},
      // What the suite keeps in place is refused by the deletion.
      {"CrusItem.DAT", FILE_ATTRIBUTE_HIDDEN, false, Status::kPermissionDenied, true},
      {"CrusOrdr.DAT", FILE_ATTRIBUTE_SYSTEM, false, Status::kPermissionDenied, true},
      {"CrusCash.DAT", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, false,
       Status::kPermissionDenied, true},
      {"CrusHist.DAT", 0, true, Status::kPermissionDenied, true},
  };
  for (const Case& c : cases) {
    if (c.attributes == 0) {
      ASSERT_TRUE(fs::create_directory(Data(c.name)));
    } else {
      folder_.WriteData(c.name, {1, 2, 3});
      SetAttributes(Data(c.name), c.attributes);
    }
  }
  for (const Case& c : cases) {
    EXPECT_EQ(files_.DataFileExists(c.name), c.found ? -1 : 0) << c.name;
    EXPECT_EQ(files_.DeleteDataFile(c.name), c.deletion) << c.name;
    EXPECT_EQ(fs::exists(Data(c.name)), c.stays) << c.name;
    if (c.stays && c.attributes != 0) {
      // What stays keeps its attributes: a read-only file is not made writable.
      EXPECT_EQ(GetFileAttributesW(Data(c.name).c_str()) & c.attributes, c.attributes) << c.name;
    }
  }
}

TEST_F(DataFilesWin32Test, NamesInOtherLetterCaseReachTheSameFile) {
  const std::vector<std::uint8_t> bytes{'C', 'F', 'G', 1, 2, 3};
  folder_.WriteData(kConfigFile, bytes);
  folder_.WriteData(kExtrasFile, bytes);

  EXPECT_EQ(files_.DataFileExists("CRUSTORA.CFG"), -1);
  EXPECT_EQ(files_.DataFileExists("crustora.cfg"), -1);
  // Not a catalogue name: channel 28, byte mode, but the same file.
  const std::int32_t channel = files_.OpenDataFile("crustora.cfg");
  ASSERT_EQ(channel, kFallbackChannel);
  std::vector<std::uint8_t> read(bytes.size());
  EXPECT_EQ(files_.ReadRecord(channel, 1, read), store::Status::kOk);
  EXPECT_EQ(read, bytes);
  files_.CloseDataFile(channel);

  EXPECT_EQ(files_.DeleteDataFile("CRUSEXTR.DAT"), store::Status::kOk);
  EXPECT_FALSE(folder_.HasData(kExtrasFile));
  EXPECT_EQ(folder_.DataNames(), std::vector<std::string>{"Crustora.CFG"});
}

TEST_F(DataFilesWin32Test, AFileHeldWithoutSharingCannotBeOpened) {
  folder_.WriteData(kCustomerFile, std::vector<std::uint8_t>(1536, 7));
  HeldFile holder(Data(kCustomerFile), GENERIC_READ, 0);
  ASSERT_NE(holder.handle(), INVALID_HANDLE_VALUE);

  Status status = Status::kOk;
  EXPECT_EQ(files_.OpenDataFile(kCustomerFile, platform::OpenMode::kOpenAlways, &status), 0);
  EXPECT_EQ(status, Status::kPermissionDenied);
  EXPECT_EQ(files_.DataFileExists(kCustomerFile), -1);  // a search opens nothing
  EXPECT_EQ(files_.DeleteDataFile(kCustomerFile), store::Status::kPermissionDenied);

  holder.Release();
  const std::int32_t channel = files_.OpenDataFile(kCustomerFile);
  EXPECT_EQ(channel, 23);  // the failed open left the channel free
  files_.CloseDataFile(channel);
}

TEST_F(DataFilesWin32Test, AFileHeldWithoutDeleteSharingStaysButStaysUsable) {
  folder_.WriteData(kItemFile, std::vector<std::uint8_t>(1280, 0));
  // The way the suite's other programs hold a data file.
  HeldFile holder(Data(kItemFile), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(holder.handle(), INVALID_HANDLE_VALUE);

  EXPECT_EQ(files_.DeleteDataFile(kItemFile), store::Status::kPermissionDenied);
  EXPECT_TRUE(folder_.HasData(kItemFile));
  const std::int32_t channel = files_.OpenDataFile(kItemFile);
  EXPECT_EQ(channel, 24);
  const std::vector<std::uint8_t> record(1280, 9);
  EXPECT_EQ(files_.WriteRecord(channel, 2, record), store::Status::kOk);
  files_.CloseDataFile(channel);
}

}  // namespace
}  // namespace crustora::store
