// A folder's flush where the file system cannot make one: the run goes on as
// on a system without that flush, and the trail says so; a flush that failed
// (a failing disk, a full one) stays a failure.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/native.h"
#include "platform/posix/file_system.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/system_call_faults.h"
#include "support/temporary_folder.h"

namespace crustora::platform::posix {
namespace {

namespace fs = std::filesystem;

struct FlushCase {
  std::string_view call;  // the folder's open or its fsync
  int error;
  Status status;  // what the flush answers
};

constexpr std::array kFlushCases{
    // The file system says it cannot flush a folder: passed over (ENOTSUP
    // is EOPNOTSUPP on Linux).
    FlushCase{"fsync", EINVAL, Status::kOk},
    FlushCase{"fsync", EOPNOTSUPP, Status::kOk},
    FlushCase{"open", EINVAL, Status::kOk},
    FlushCase{"open", ENOTSUP, Status::kOk},
    // A flush that failed: a failing disk, a full one, no rights.
    FlushCase{"fsync", EIO, Status::kOther},
    FlushCase{"fsync", ENOSPC, Status::kDiskFull},
    FlushCase{"open", EIO, Status::kOther},
    FlushCase{"open", EACCES, Status::kPermissionDenied},
};

// Whether the log holds a trail line (the syslog row) after the injected call.
bool TrailWrittenAfterTheFault(const test::SystemCallFaults& harness) {
  bool injected = false;
  for (const test::SysEvent& event : harness.log()) {
    injected = injected || event.injected;
    if (injected && event.call == "syslog") return true;
  }
  return false;
}

void PrintTo(const FlushCase& c, std::ostream* out) {
  *out << c.call << " " << test::ErrorName(static_cast<test::SystemError>(c.error));
}

class FolderFlushTest : public ::testing::TestWithParam<FlushCase> {
 protected:
  FolderFlushTest() { fs::create_directory(folder_.path() / "DATA"); }
  std::string At(std::string_view relative) const {
    return folder_.path().string() + "/" + std::string(relative);
  }

  test::TemporaryFolder folder_;
};

TEST_P(FolderFlushTest, AFolderFlushTheSystemCannotMakeIsPassedOverWithATrailLine) {
  const FlushCase& c = GetParam();
  // The product's file system, whose failures the seam writes to the trail.
  const std::unique_ptr<FileSystem> run = NewNativeFileSystem();
  test::SystemCallFaults harness;
  harness.Arm({c.call, 1, static_cast<test::SystemError>(c.error)});
  EXPECT_EQ(run->FlushFolder(At("DATA/")), c.status);
  EXPECT_TRUE(harness.fired());
  EXPECT_TRUE(TrailWrittenAfterTheFault(harness));
}

// A new name is flushed as the folder is: it is given, and the rename
// answers as the folder's flush does.
TEST_P(FolderFlushTest, ARenameIsFlushedAsTheFolderIs) {
  const FlushCase& c = GetParam();
  test::WriteText(folder_.path() / "DATA" / "Crustora.new", "record");
  PosixFileSystem run;
  test::SystemCallFaults harness;
  harness.Arm({c.call, 1, static_cast<test::SystemError>(c.error)});
  EXPECT_EQ(run.RenameNoReplace(At("DATA/Crustora.new"), At("DATA/Crustora.CFG")), c.status);
  EXPECT_TRUE(harness.fired());
  EXPECT_EQ(test::ReadText(folder_.path() / "DATA" / "Crustora.CFG"), "record");
}

INSTANTIATE_TEST_SUITE_P(EachError, FolderFlushTest, ::testing::ValuesIn(kFlushCases),
                         [](const ::testing::TestParamInfo<FlushCase>& flush) {
                           return std::string(flush.param.call) + "_" +
                                  test::ErrorName(
                                      static_cast<test::SystemError>(flush.param.error));
                         });

}  // namespace
}  // namespace crustora::platform::posix
