// The trail of failures, the same on each layer (the POSIX one natively, the
// Win32 one under Wine): one line for a failure the seam returns, with the
// call, the path and the system's error; none for an answer or for a
// failure the layer goes past; names that cannot forge a line; and nothing
// the program does changes with it. What one layer does alone is tested
// beside it (platform/<layer>/trail_test.cpp).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/system_call_faults.h"
#include "support/temporary_folder.h"
#include "support/trail_capture.h"

namespace crustora::platform {
namespace {

namespace fs = std::filesystem;
using test::kTrailLayer;
using test::TrailErrorText;
using test::TrailPath;

constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

class TrailTest : public ::testing::Test {
 protected:
  // The path of an entry in the temporary folder as the core spells it.
  std::string At(std::string_view name) const {
    return test::CorePathOf(folder_.path()) + kSeparator + std::string(name);
  }

  // Fails the next call of the row named `call` with `error`.
  void FailNext(std::string_view call, test::SystemError error) {
    faults_.Arm(test::SysFault{call, faults_.calls(call) + 1, error});
  }

  const std::vector<std::string>& Lines() const { return capture_.lines(); }

  test::TemporaryFolder folder_;
  std::unique_ptr<FileSystem> fs_ = NewNativeFileSystem();
  test::SystemCallFaults faults_;
  test::TrailCapture capture_;  // over the harness's hook of the trail's row
};

TEST_F(TrailTest, AFailedOpenLeavesTheCallThePathAndTheError) {
  FailNext(kTrailLayer.open, kTrailLayer.access_denied);
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(At("Crustora.CFG"), OpenMode::kOpenAlways, file),
            Status::kPermissionDenied);
  EXPECT_EQ(Lines(), std::vector<std::string>{std::string(kTrailLayer.open) + " " +
                                              TrailPath(At("Crustora.CFG")) + ": " +
                                              TrailErrorText(kTrailLayer.access_denied)});
}

// A call on a descriptor or handle is named with the file it is open on.
TEST_F(TrailTest, AFailedWriteNamesItsFile) {
  test::WriteText(folder_.path() / "CrusHist.DAT", "");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_->OpenFile(At("CrusHist.DAT"), OpenMode::kOpenExisting, file), Status::kOk);
  FailNext(kTrailLayer.write, kTrailLayer.disk_full);
  const std::vector<std::uint8_t> record(64, 0xAB);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(0, record, written), Status::kDiskFull);
  ASSERT_EQ(Lines().size(), 1U);
  const std::string& line = Lines()[0];
  EXPECT_EQ(line.rfind(std::string(kTrailLayer.write) + " ", 0), 0U) << line;
  const std::string tail =
      kSeparator + std::string("CrusHist.DAT: ") + TrailErrorText(kTrailLayer.disk_full);
  EXPECT_TRUE(line.ends_with(tail)) << line;
}

// A name that is not there is an answer, not a failure.
TEST_F(TrailTest, AMissingFileLeavesNoLine) {
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(At("CrusCust.DAT"), OpenMode::kOpenExisting, file),
            Status::kFileNotFound);
  EntryAttributes found;
  EXPECT_EQ(fs_->FindEntry(At("CrusCust.DAT"), found), Status::kFileNotFound);
  EXPECT_EQ(fs_->Exist(At("CrusCust.DAT")), 0);
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

// A look-up in one letter case that then finds the folder in another is no
// failure: the hold on the store and the flush of a folder spelled data/,
// asked for as DATA, leave no line.
TEST_F(TrailTest, AFolderFoundInAnotherLetterCaseLeavesNoLine) {
  fs::create_directory(folder_.path() / "data");
  const std::string data = At("DATA") + kSeparator;
  std::unique_ptr<StoreLock> lock;
  EXPECT_EQ(fs_->LockStore(data, lock), Status::kOk);
  EXPECT_EQ(fs_->FlushFolder(data), Status::kOk);
  lock.reset();
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

// The failure the seam returns leaves its one line, not each failure the
// layer met on the way: a DATA that is a file.
TEST_F(TrailTest, AFailureTheSeamReturnsLeavesOneLine) {
  test::WriteText(folder_.path() / "DATA", "not a folder");
  std::unique_ptr<StoreLock> lock;
  EXPECT_NE(fs_->LockStore(At("DATA") + kSeparator, lock), Status::kOk);
  ASSERT_EQ(Lines().size(), 1U);
  EXPECT_NE(Lines()[0].find(TrailPath(At("DATA"))), std::string::npos) << Lines()[0];
}

// A folder's name goes into the line with its control characters escaped as
// syslog daemons show them: it can neither begin a line of its own (a line
// feed) nor drive a terminal (an escape, the C1 control sequence
// introducer); a letter of another script stays as it is.
TEST_F(TrailTest, ControlCharactersInANameAreEscaped) {
  FailNext(kTrailLayer.open, kTrailLayer.access_denied);
  std::unique_ptr<File> file;
  EXPECT_EQ(
      fs_->OpenFile(At("Caf\xc3\xa9\n<11>Jan  1 00:00:00 sshd[99]: Accepted\x1b[2J\t\x7f\xc2\x9b"),
                    OpenMode::kOpenAlways, file),
      Status::kPermissionDenied);
  EXPECT_EQ(Lines(),
            std::vector<std::string>{
                std::string(kTrailLayer.open) + " " + TrailPath(At("")) +
                "Caf\xc3\xa9#012<11>Jan  1 00:00:00 sshd[99]: Accepted#033[2J#011#177#233: " +
                TrailErrorText(kTrailLayer.access_denied)});
}

TEST_F(TrailTest, AFailedTrailChangesNothing) {
  capture_.SetFailing(true);
  FailNext(kTrailLayer.open, kTrailLayer.access_denied);
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(At("Crustora.CFG"), OpenMode::kOpenAlways, file),
            Status::kPermissionDenied);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(Lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace crustora::platform
