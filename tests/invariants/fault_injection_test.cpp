// The fault-injecting file system: what it counts, which call it fails, and
// that a failed call leaves the disk as it was.

#include "support/fault_injection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/data_files.h"
#include "support/program_folder.h"

namespace crustora::test {
namespace {

namespace fs = std::filesystem;
using platform::OpenMode;
using platform::Status;

class FaultInjectionTest : public ::testing::Test {
 protected:
  FaultInjectionTest() { folder_.MakeDataFolder(); }

  std::string Path(const char* name) const { return (folder_.data() / name).string(); }
  Status Open(const char* name, std::unique_ptr<platform::File>& file,
              OpenMode mode = OpenMode::kOpenAlways) {
    return fs_.OpenFile(Path(name), mode, file);
  }

  ProgramFolder folder_;
  FaultInjectingFileSystem fs_{folder_.fs()};
};

TEST_F(FaultInjectionTest, CountsAndLogsEveryCallInOrder) {
  std::vector<std::uint8_t> buffer(4, 7);
  std::size_t moved = 0;
  std::uint64_t size = 0;
  platform::EntryAttributes found;
  std::unique_ptr<platform::File> file;

  EXPECT_NE(fs_.Exist(Path("NUL")), 0);
  EXPECT_EQ(fs_.CreateFolder((folder_.root() / "CONTROL").string()), Status::kOk);
  ASSERT_EQ(Open("A.DAT", file), Status::kOk);
  EXPECT_EQ(file->WriteAt(0, buffer, moved), Status::kOk);
  EXPECT_EQ(file->ReadAt(0, buffer, moved), Status::kOk);
  EXPECT_EQ(file->Size(size), Status::kOk);
  EXPECT_EQ(file->Close(), Status::kOk);
  EXPECT_EQ(fs_.FindEntry(Path("A.DAT"), found), Status::kOk);
  EXPECT_EQ(fs_.DeleteFile(Path("A.DAT")), Status::kOk);

  const std::vector<FsCall> expected{FsCall::kExist, FsCall::kCreateFolder, FsCall::kOpen,
                                     FsCall::kWrite, FsCall::kRead,         FsCall::kSize,
                                     FsCall::kClose, FsCall::kFind,         FsCall::kDelete};
  ASSERT_EQ(fs_.calls(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fs_.log()[i].call, expected[i]) << i;
    EXPECT_EQ(fs_.calls(expected[i]), 1U) << FsCallName(expected[i]);
  }
  EXPECT_TRUE(fs_.log()[2].created);
  EXPECT_EQ(fs_.log()[3].path, Path("A.DAT"));
  EXPECT_EQ(fs_.log()[3].data, buffer);
  EXPECT_EQ(fs_.log()[4].transferred, 4U);
  EXPECT_FALSE(fs_.fired());
}

TEST_F(FaultInjectionTest, FailsOnlyTheChosenCall) {
  struct Choice {
    std::optional<FsCall> call;
    std::size_t occurrence;
    std::size_t failing;  // index of the call that fails, in the sequence below
  };
  // The sequence: open, find, open, find, open.
  for (const Choice choice : {Choice{FsCall::kOpen, 2, 2}, Choice{FsCall::kFind, 1, 1},
                              Choice{std::nullopt, 5, 4}, Choice{FsCall::kOpen, 4, 99}}) {
    fs_.Reset();
    fs_.Arm({choice.call, choice.occurrence, FaultEffect::kFail, Status::kDiskFull});
    std::vector<Status> statuses;
    for (int i = 0; i < 5; ++i) {
      std::unique_ptr<platform::File> file;
      platform::EntryAttributes found;
      statuses.push_back(i % 2 == 0 ? Open("A.DAT", file) : fs_.FindEntry(Path("A.DAT"), found));
    }
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      EXPECT_EQ(statuses[i], i == choice.failing ? Status::kDiskFull : Status::kOk) << i;
      EXPECT_EQ(fs_.log()[i].injected, i == choice.failing) << i;
    }
    EXPECT_EQ(fs_.fired(), choice.failing < statuses.size());
  }
}

TEST_F(FaultInjectionTest, AFailedCallLeavesTheDiskAsItWas) {
  folder_.WriteData("Old.DAT", {1, 2, 3});
  struct Step {
    FsCall call;
    std::function<void()> act;
    std::function<bool()> unchanged;
  };
  const std::vector<Step> steps{
      {FsCall::kOpen,
       [&] {
         std::unique_ptr<platform::File> file;
         EXPECT_EQ(Open("New.DAT", file), Status::kPermissionDenied);
         EXPECT_EQ(file, nullptr);
       },
       [&] { return !folder_.HasData("New.DAT"); }},
      {FsCall::kDelete,
       [&] { EXPECT_EQ(fs_.DeleteFile(Path("Old.DAT")), Status::kPermissionDenied); },
       [&] { return folder_.HasData("Old.DAT"); }},
      {FsCall::kCreateFolder,
       [&] {
         EXPECT_EQ(fs_.CreateFolder((folder_.root() / "X").string()), Status::kPermissionDenied);
       },
       [&] { return !fs::exists(folder_.root() / "X"); }},
      {FsCall::kWrite,
       [&] {
         std::unique_ptr<platform::File> file;
         ASSERT_EQ(Open("Old.DAT", file), Status::kOk);
         const std::vector<std::uint8_t> data{9, 9, 9};
         std::size_t written = 7;
         EXPECT_EQ(file->WriteAt(0, data, written), Status::kPermissionDenied);
         EXPECT_EQ(written, 0U);
       },
       [&] {
         return folder_.ReadData("Old.DAT") == std::vector<std::uint8_t>{1, 2, 3};
       }},
      {FsCall::kExist, [&] { EXPECT_EQ(fs_.Exist(Path("NUL")), 0); },
       [&] { return fs::is_directory(folder_.data()); }},
  };
  for (const Step& step : steps) {
    fs_.Reset();
    fs_.Arm({step.call, 1, FaultEffect::kFail, Status::kPermissionDenied});
    step.act();
    EXPECT_TRUE(fs_.fired()) << FsCallName(step.call);
    EXPECT_TRUE(step.unchanged()) << FsCallName(step.call);
  }
}

TEST_F(FaultInjectionTest, AShortTransferMovesHalfAWriteAndFailsARead) {
  std::vector<std::uint8_t> content(100);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i);
  folder_.WriteData("A.DAT", content);
  std::unique_ptr<platform::File> file;
  ASSERT_EQ(Open("A.DAT", file), Status::kOk);

  // A read comes back short only where the file ends; the fault fails it.
  fs_.Arm({FsCall::kRead, 1, FaultEffect::kShort, Status::kDiskFull});
  std::vector<std::uint8_t> buffer(100, 0xEE);
  std::size_t read = 7;
  EXPECT_EQ(file->ReadAt(0, buffer, read), Status::kDiskFull);
  EXPECT_EQ(read, 0U);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(100, 0xEE));

  fs_.Arm({FsCall::kWrite, 1, FaultEffect::kShort});
  const std::vector<std::uint8_t> data(10, 0xAA);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(0, data, written), Status::kOk);
  EXPECT_EQ(written, 5U);
  ASSERT_EQ(file->Close(), Status::kOk);
  const std::vector<std::uint8_t> now = folder_.ReadData("A.DAT");
  EXPECT_EQ(now.size(), 100U);
  EXPECT_EQ(now[4], 0xAA);
  EXPECT_EQ(now[5], 5);
}

TEST_F(FaultInjectionTest, CallsBeyondTheLimitFail) {
  fs_.SetCallLimit(2);
  platform::EntryAttributes found;
  EXPECT_NE(fs_.Exist(Path("NUL")), 0);
  EXPECT_EQ(fs_.FindEntry(Path("."), found), Status::kOk);
  EXPECT_FALSE(fs_.limit_reached());
  EXPECT_EQ(fs_.FindEntry(Path("."), found), Status::kOther);
  EXPECT_TRUE(fs_.limit_reached());
}

}  // namespace
}  // namespace crustora::test
