// The trail of a failure as the POSIX layer alone has it: the call a line
// names where it is not the call made last, and a lease's failures. What
// both layers do is in platform/trail_test.cpp.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"
#include "platform/posix/system_calls.h"
#include "platform/system_call.h"
#include "support/files.h"
#include "support/temporary_folder.h"
#include "support/trail_capture.h"

namespace crustora::platform::posix {
namespace {

namespace fs = std::filesystem;

// The lease of a deletion refused with `lease_error`; every other fcntl made.
int lease_error = 0;
int LeaseRefused(int descriptor, int command, int argument) {
  if (command == F_SETLEASE && argument == F_WRLCK) {
    errno = lease_error;
    return -1;
  }
  return Sys().fcntl.real(descriptor, command, argument);
}

// A file-size limit (ulimit -f) of one byte, or none to be had.
int OneByteLimit(int /*resource*/, struct rlimit* limit) {
  limit->rlim_cur = 1;
  limit->rlim_max = 1;
  return 0;
}
int NoLimit(int /*resource*/, struct rlimit* /*limit*/) {
  errno = EINVAL;
  return -1;
}

dirent* UnreadableFolder(DIR* /*folder*/) {
  errno = EIO;
  return nullptr;
}

class PosixTrailTest : public ::testing::Test {
 protected:
  void TearDown() override { RestoreSystemCalls(Sys()); }

  const std::vector<std::string>& Logged() const { return capture_.lines(); }

  std::string Path(const char* name) const { return (temporary_.path() / name).string(); }

  test::TemporaryFolder temporary_;
  std::unique_ptr<FileSystem> fs_ = NewNativeFileSystem();
  test::TrailCapture capture_;
};

// The line names the call that failed, on the file it was given: a write
// the file-size limit refuses, not the question for the limit (whose
// resource is no descriptor); the read of a folder, not its close.
TEST_F(PosixTrailTest, TheLineNamesTheCallThatFailedAndItsFile) {
  const std::string history = Path("CrusHist.DAT");
  test::WriteText(history, "");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_->OpenFile(history, OpenMode::kOpenExisting, file), Status::kOk);
  const std::vector<std::uint8_t> record(64, 0xAB);
  std::size_t written = 0;

  ASSERT_TRUE(ReplaceSystemCall(Sys(), "getrlimit", &OneByteLimit));
  EXPECT_EQ(file->WriteAt(0, record, written), Status::kDiskFull);
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "getrlimit", &NoLimit));
  EXPECT_EQ(file->WriteAt(0, record, written), Status::kOther);
  ASSERT_TRUE(RestoreSystemCall(Sys(), "getrlimit"));
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "readdir", &UnreadableFolder));
  std::vector<std::string> names;
  EXPECT_EQ(fs_->ListNames(Path(""), "Crus", names), Status::kOther);

  EXPECT_EQ(Logged(), (std::vector<std::string>{
                          "pwrite " + fs::canonical(history).string() + ": EFBIG (File too large)",
                          "getrlimit: EINVAL (Invalid argument)",
                          "readdir " + Path("") + ": EIO (Input/output error)",
                      }));
}

// A lease the system had no memory for is the run's own failure, with its
// line; one refused because the file may be held open is an answer.
TEST_F(PosixTrailTest, ALeaseShortOfMemoryLeavesALineAndAHeldFileNone) {
  const std::string path = Path("CrusCust.DAT");
  test::WriteText(path, "customers");
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "fcntl", &LeaseRefused));
  lease_error = ENOMEM;
  EXPECT_EQ(fs_->DeleteFile(path), Status::kOutOfMemory);
  ASSERT_EQ(Logged().size(), 1U);
  EXPECT_EQ(Logged()[0].rfind("fcntl ", 0), 0U) << Logged()[0];
  EXPECT_NE(Logged()[0].find(": ENOMEM (Cannot allocate memory)"), std::string::npos)
      << Logged()[0];
  lease_error = EAGAIN;
  EXPECT_EQ(fs_->DeleteFile(path), Status::kPermissionDenied);
  EXPECT_EQ(Logged().size(), 1U) << Logged().back();
  EXPECT_EQ(test::ReadText(path), "customers");
}

}  // namespace
}  // namespace crustora::platform::posix
