// The Win32 file system behind the seam, call by call, on real files in a
// temporary folder: what each call does and which status each failure gives.

#include "platform/win32/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "platform/native.h"
#include "platform/status.h"
#include "support/attributes.h"
#include "support/print_status.h"
#include "support/win32/system_call_faults.h"
#include "support/win32/windows_test_support.h"

// After <windows.h>, which the support header brings in.
#include <winioctl.h>

namespace crustora::platform::win32 {
namespace {

namespace fs = std::filesystem;
using testing::win32::CorePath;
using testing::win32::HeldFile;
using testing::win32::ReadBytes;
using testing::win32::TempFolder;
using testing::win32::WriteBytes;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

class Win32FileSystemTest : public ::testing::Test {
 protected:
  std::string Path(const std::wstring& name) const { return CorePath(folder_.path() / name); }
  std::string Path(const std::wstring& name, const wchar_t* suffix) const {
    return CorePath(folder_.path() / name) + CorePath(suffix);
  }
  std::unique_ptr<File> Open(const std::wstring& name) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_->OpenFile(Path(name), OpenMode::kOpenAlways, file), Status::kOk);
    return file;
  }

  TempFolder folder_;
  std::unique_ptr<FileSystem> fs_ = NewNativeFileSystem();
};

TEST_F(Win32FileSystemTest, ExistOnAFolderFollowedByNulTellsWhetherTheFolderExists) {
  ASSERT_TRUE(fs::create_directory(folder_.path() / L"Sub"));
  WriteBytes(folder_.path() / L"File.DAT", Bytes("x"));
  struct Case {
    const wchar_t* name;
    const wchar_t* suffix;
    bool exists;
  };
  for (const Case& c : std::vector<Case>{
           {L"Sub", L"\\NUL", true},
           {L"Sub", L"\\nul", true},
           {L"Sub", L"/NUL", true},
           {L"Missing", L"\\NUL", false},
           {L"File.DAT", L"\\NUL", false},  // a file is not a folder
           {L"Sub", L"", true},
           {L"File.DAT", L"", true},
           {L"Missing.DAT", L"", false},
       }) {
    EXPECT_EQ(fs_->Exist(Path(c.name, c.suffix)), c.exists ? -1 : 0)
        << testing::win32::CorePath(fs::path(c.name)) << CorePath(c.suffix);
  }
}

TEST_F(Win32FileSystemTest, CreateFolderMakesOneLevelWithTheTrailingBackslashOn) {
  EXPECT_EQ(fs_->CreateFolder(Path(L"DATA", L"\\")), Status::kOk);
  EXPECT_TRUE(fs::is_directory(folder_.path() / L"DATA"));
  EXPECT_EQ(fs_->CreateFolder(Path(L"DATA", L"\\")), Status::kOther);  // already there
  EXPECT_EQ(fs_->CreateFolder(Path(L"Missing", L"\\DATA\\")), Status::kPathNotFound);
  EXPECT_FALSE(fs::exists(folder_.path() / L"Missing"));
}

TEST_F(Win32FileSystemTest, OpenCreatesAnEmptyFileWhenMissingAndNeverTruncates) {
  std::unique_ptr<File> file = Open(L"New.DAT");
  ASSERT_NE(file, nullptr);
  std::uint64_t size = 99;
  EXPECT_EQ(file->Size(size), Status::kOk);
  EXPECT_EQ(size, 0U);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(0, Bytes("record"), written), Status::kOk);
  EXPECT_EQ(file->Close(), Status::kOk);

  for (const OpenMode mode : {OpenMode::kOpenAlways, OpenMode::kOpenExisting}) {
    ASSERT_EQ(fs_->OpenFile(Path(L"New.DAT"), mode, file), Status::kOk);
    EXPECT_EQ(file->Size(size), Status::kOk);
    EXPECT_EQ(size, 6U);
    EXPECT_EQ(file->Close(), Status::kOk);
  }
  EXPECT_EQ(ReadBytes(folder_.path() / L"New.DAT"), Bytes("record"));
}

// A failed call reports its failure by its return value; the code it leaves
// only says which. One that left no code must not pass for success: a search
// would report an entry with no attributes, a read the end of the file.
TEST_F(Win32FileSystemTest, ACallThatFailsWithoutAnErrorCodeIsStillAFailure) {
  using testing::win32::Win32Call;
  WriteBytes(folder_.path() / L"Crustora.CFG", Bytes("record"));
  const std::string config = Path(L"Crustora.CFG");
  const std::string folder = Path(L"DATA", L"\\");
  std::unique_ptr<File> open = Open(L"Crustora.CFG");
  ASSERT_NE(open, nullptr);
  testing::win32::SystemCallFaults calls;
  EntryAttributes found;
  std::unique_ptr<File> file;
  std::array<std::uint8_t, 6> buffer{};
  std::size_t moved = 0;
  std::uint64_t size = 0;
  struct Case {
    Win32Call call;
    std::function<Status()> run;
  };
  for (const Case& c : std::vector<Case>{
           {Win32Call::kFindFirstFile, [&] { return fs_->FindEntry(config, found); }},
           {Win32Call::kCreateFile,
            [&] { return fs_->OpenFile(config, OpenMode::kOpenExisting, file); }},
           {Win32Call::kDeleteFile, [&] { return fs_->DeleteFile(config); }},
           {Win32Call::kCreateDirectory, [&] { return fs_->CreateFolder(folder); }},
           {Win32Call::kReadFile, [&] { return open->ReadAt(0, buffer, moved); }},
           {Win32Call::kWriteFile, [&] { return open->WriteAt(0, Bytes("RECORD"), moved); }},
           {Win32Call::kGetFileSizeEx, [&] { return open->Size(size); }},
       }) {
    calls.Reset();
    calls.Arm({c.call, 1, ERROR_SUCCESS});
    EXPECT_EQ(c.run(), Status::kOther) << testing::win32::Win32CallName(c.call);
    EXPECT_TRUE(calls.fired()) << testing::win32::Win32CallName(c.call);
  }
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(open->Close(), Status::kOk);
  EXPECT_EQ(ReadBytes(folder_.path() / L"Crustora.CFG"), Bytes("record"));
  EXPECT_FALSE(fs::exists(folder_.path() / L"DATA"));
}

TEST_F(Win32FileSystemTest, FailedOpensGiveTheirStatusAndCreateNothing) {
  ASSERT_TRUE(fs::create_directory(folder_.path() / L"Folder.DAT"));
  WriteBytes(folder_.path() / L"CrusCust.DAT", Bytes("customer"));
  struct Case {
    std::string path;
    OpenMode mode;
    Status status;
  };
  for (const Case& c : std::vector<Case>{
           {Path(L"Missing.DAT"), OpenMode::kOpenExisting, Status::kFileNotFound},
           {Path(L"Missing\\CrusCust.DAT"), OpenMode::kOpenAlways, Status::kPathNotFound},
           {Path(L"Folder.DAT"), OpenMode::kOpenAlways, Status::kPermissionDenied},
           {Path(L"CrusCu*.DAT"), OpenMode::kOpenAlways, Status::kBadFileName},
           {Path(L"CrusCus?.DAT"), OpenMode::kOpenExisting, Status::kBadFileName},
           {"", OpenMode::kOpenAlways, Status::kBadFileName},
       }) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_->OpenFile(c.path, c.mode, file), c.status) << c.path;
    EXPECT_EQ(file, nullptr) << c.path;
  }
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder_.path())) {
    names.push_back(entry.path().filename().wstring());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"CrusCust.DAT", L"Folder.DAT"}));
}

TEST_F(Win32FileSystemTest, ReadsAndWritesAtOffsetsBeyondFourGibibytes) {
  // Sparse where the file system allows it, so that the test writes a few
  // bytes and not four gibibytes of zeros.
  WriteBytes(folder_.path() / L"Big.DAT", {});
  {
    HeldFile sparse(folder_.path() / L"Big.DAT", GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE);
    DWORD returned = 0;
    DeviceIoControl(sparse.handle(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  }
  std::unique_ptr<File> file = Open(L"Big.DAT");
  ASSERT_NE(file, nullptr);

  constexpr std::uint64_t kFar = (std::uint64_t{1} << 32U) + 3;
  const std::vector<std::uint8_t> far_bytes = Bytes("far away");
  const std::vector<std::uint8_t> near_bytes = Bytes("near");
  std::size_t written = 0;
  ASSERT_EQ(file->WriteAt(kFar, far_bytes, written), Status::kOk);
  EXPECT_EQ(written, far_bytes.size());
  ASSERT_EQ(file->WriteAt(3, near_bytes, written), Status::kOk);  // the same low 32 bits

  std::uint64_t size = 0;
  EXPECT_EQ(file->Size(size), Status::kOk);
  EXPECT_EQ(size, kFar + far_bytes.size());
  std::vector<std::uint8_t> back(far_bytes.size());
  std::size_t read = 0;
  EXPECT_EQ(file->ReadAt(kFar, back, read), Status::kOk);
  EXPECT_EQ(read, far_bytes.size());
  EXPECT_EQ(back, far_bytes);
  back.assign(near_bytes.size(), 0);
  EXPECT_EQ(file->ReadAt(3, back, read), Status::kOk);
  EXPECT_EQ(back, near_bytes);
}

TEST_F(Win32FileSystemTest, ReadingPastTheEndIsShortAndNotAFailure) {
  WriteBytes(folder_.path() / L"Short.DAT", Bytes("0123456789"));
  std::unique_ptr<File> file = Open(L"Short.DAT");
  ASSERT_NE(file, nullptr);
  struct Case {
    std::uint64_t offset;
    std::size_t expected;
  };
  for (const Case& c : std::vector<Case>{{0, 10}, {4, 6}, {10, 0}, {1000, 0}}) {
    std::array<std::uint8_t, 16> buffer{};
    std::size_t read = 99;
    EXPECT_EQ(file->ReadAt(c.offset, buffer, read), Status::kOk) << c.offset;
    EXPECT_EQ(read, c.expected) << c.offset;
  }
}

TEST_F(Win32FileSystemTest, AClosedFileRefusesEveryCall) {
  std::unique_ptr<File> file = Open(L"Closed.DAT");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Close(), Status::kOk);
  std::array<std::uint8_t, 4> buffer{};
  std::size_t count = 0;
  std::uint64_t size = 0;
  EXPECT_EQ(file->ReadAt(0, buffer, count), Status::kChannelNotOpen);
  EXPECT_EQ(file->WriteAt(0, buffer, count), Status::kChannelNotOpen);
  EXPECT_EQ(file->Size(size), Status::kChannelNotOpen);
  EXPECT_EQ(file->Close(), Status::kChannelNotOpen);
  // The handle really was released: nothing holds the file any more.
  EXPECT_EQ(fs_->DeleteFile(Path(L"Closed.DAT")), Status::kOk);
}

TEST_F(Win32FileSystemTest, AnotherProgramSharingTheFileSeesEachWriteAtOnce) {
  WriteBytes(folder_.path() / L"CrusCash.DAT", std::vector<std::uint8_t>(64, 0));
  std::unique_ptr<File> file = Open(L"CrusCash.DAT");
  ASSERT_NE(file, nullptr);
  // Opened as the suite's other programs open it, while the layer holds it.
  HeldFile other(folder_.path() / L"CrusCash.DAT", GENERIC_READ | GENERIC_WRITE,
                 FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(other.handle(), INVALID_HANDLE_VALUE);

  std::size_t written = 0;
  ASSERT_EQ(file->WriteAt(8, Bytes("till"), written), Status::kOk);
  std::array<char, 4> seen{};
  DWORD got = 0;
  OVERLAPPED at{};
  at.Offset = 8;
  ASSERT_NE(ReadFile(other.handle(), seen.data(), 4, &got, &at), FALSE);
  EXPECT_EQ(std::string(seen.data(), got), "till");

  at.Offset = 32;
  ASSERT_NE(WriteFile(other.handle(), "cash", 4, &got, &at), FALSE);
  std::array<std::uint8_t, 4> back{};
  std::size_t read = 0;
  EXPECT_EQ(file->ReadAt(32, back, read), Status::kOk);
  EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.end()), Bytes("cash"));
}

TEST_F(Win32FileSystemTest, FindEntryFindsOnlyTheExactNameOrSaysWhyNot) {
  WriteBytes(folder_.path() / L"CrusCust.DAT", Bytes("customer"));
  struct Case {
    std::string path;
    Status status;
  };
  for (const Case& c : std::vector<Case>{
           {Path(L"CrusCust.DAT"), Status::kOk},
           {Path(L"CRUSCUST.DAT"), Status::kOk},  // Windows matches without regard to case
           {Path(L"CrusItem.DAT"), Status::kFileNotFound},
           {Path(L"Missing\\CrusCust.DAT"), Status::kPathNotFound},
           {Path(L"CrusCu*.DAT"), Status::kBadFileName},  // would match, is never searched
           {Path(L"CrusCus?.DAT"), Status::kBadFileName},
           {"", Status::kBadFileName},
       }) {
    EntryAttributes found;
    EXPECT_EQ(fs_->FindEntry(c.path, found), c.status) << c.path;
  }
}

TEST_F(Win32FileSystemTest, FindEntryReportsTheAttributesOfTheEntry) {
  struct Case {
    const wchar_t* name;
    DWORD attributes;  // 0: a folder
    EntryAttributes expected;
  };
  const std::vector<Case> cases{
      {L"Normal.DAT", FILE_ATTRIBUTE_NORMAL, {}},
      {L"Archive.DAT", FILE_ATTRIBUTE_ARCHIVE, {}},
      {L"ReadOnly.DAT", FILE_ATTRIBUTE_READONLY, {.read_only = true}},
      {L"Hidden.DAT", FILE_ATTRIBUTE_HIDDEN, {.hidden = true}},
      {L"System.DAT", FILE_ATTRIBUTE_SYSTEM, {.system = true}},
      {L"Both.DAT",
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       {.hidden = true, .system = true}},
      {L"Folder.DAT", 0, {.folder = true}},
  };
  for (const Case& c : cases) {
    const fs::path path = folder_.path() / c.name;
    if (c.attributes == 0) {
      ASSERT_TRUE(fs::create_directory(path));
    } else {
      WriteBytes(path, Bytes("x"));
      ASSERT_NE(SetFileAttributesW(path.c_str(), c.attributes), FALSE);
    }
    EntryAttributes found;
    ASSERT_EQ(fs_->FindEntry(CorePath(path), found), Status::kOk) << CorePath(path);
    EXPECT_EQ(found.folder, c.expected.folder) << CorePath(path);
    EXPECT_EQ(found.hidden, c.expected.hidden) << CorePath(path);
    EXPECT_EQ(found.system, c.expected.system) << CorePath(path);
    EXPECT_EQ(found.read_only, c.expected.read_only) << CorePath(path);
  }
}

TEST_F(Win32FileSystemTest, DeleteRemovesOneFileOrSaysWhyNot) {
  ASSERT_TRUE(fs::create_directory(folder_.path() / L"Folder.DAT"));
  for (const wchar_t* name : {L"Normal.DAT", L"ReadOnly.DAT", L"Hidden.DAT"}) {
    WriteBytes(folder_.path() / name, Bytes("x"));
  }
  testing::SetReadOnly(folder_.path() / L"ReadOnly.DAT", true);
  testing::SetHidden(folder_.path() / L"Hidden.DAT", true);
  struct Case {
    const wchar_t* name;
    Status status;
    bool stays;
  };
  for (const Case& c : std::vector<Case>{
           {L"Normal.DAT", Status::kOk, false},
           {L"Normal.DAT", Status::kFileNotFound, false},
           {L"Missing\\Normal.DAT", Status::kPathNotFound, false},
           {L"ReadOnly.DAT", Status::kPermissionDenied, true},
           {L"Folder.DAT", Status::kPermissionDenied, true},
           // The layer deletes what it is asked to; the core skips hidden files.
           {L"Hidden.DAT", Status::kOk, false},
           {L"Nor*.DAT", Status::kBadFileName, false},
       }) {
    const std::string path = Path(c.name);
    EXPECT_EQ(fs_->DeleteFile(path), c.status) << path;
    EXPECT_EQ(fs::exists(folder_.path() / c.name), c.stays) << path;
  }
  // A refused read-only file keeps its attribute.
  const DWORD attributes = GetFileAttributesW((folder_.path() / L"ReadOnly.DAT").c_str());
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0U);
}

// A path the system fails to convert would reach Windows empty, and come back
// as "not found": a configuration that is there would be taken for none.
TEST_F(Win32FileSystemTest, APathTheSystemCannotConvertFailsAndIsNeverReportedMissing) {
  using testing::win32::Win32Call;
  WriteBytes(folder_.path() / L"Crustora.CFG", Bytes("record"));
  const std::string config = Path(L"Crustora.CFG");
  const std::string folder = Path(L"DATA", L"\\");
  testing::win32::SystemCallFaults calls;
  const auto with_failed_conversion = [&](const auto& call) {
    calls.Reset();
    calls.Arm({Win32Call::kMultiByteToWideChar, 1, ERROR_NO_UNICODE_TRANSLATION});
    const Status status = call();
    EXPECT_TRUE(calls.fired());
    // Nothing went on to the file system with what was left of the path.
    for (const testing::win32::Win32Event& event : calls.log()) {
      EXPECT_EQ(event.call, Win32Call::kMultiByteToWideChar);
    }
    return status;
  };
  EntryAttributes found;
  std::unique_ptr<File> file;
  EXPECT_EQ(with_failed_conversion([&] { return fs_->FindEntry(config, found); }), Status::kOther);
  EXPECT_EQ(
      with_failed_conversion([&] { return fs_->OpenFile(config, OpenMode::kOpenExisting, file); }),
      Status::kOther);
  EXPECT_EQ(with_failed_conversion([&] { return fs_->DeleteFile(config); }), Status::kOther);
  EXPECT_EQ(with_failed_conversion([&] { return fs_->CreateFolder(folder); }), Status::kOther);
  EXPECT_EQ(ReadBytes(folder_.path() / L"Crustora.CFG"), Bytes("record"));
  EXPECT_FALSE(fs::exists(folder_.path() / L"DATA"));
}

}  // namespace
}  // namespace crustora::platform::win32
