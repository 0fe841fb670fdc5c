// The trail of a failure on POSIX: one line in the system log for a call
// that failed, with the call, the path and the system's error, and nothing
// the program does changes with it.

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

namespace crustora::platform::posix {
namespace {

namespace fs = std::filesystem;

// The lines the program wrote to the log, and whether writing fails.
std::vector<std::string>& Logged() {
  static std::vector<std::string> lines;
  return lines;
}
bool log_fails = false;

int CaptureLog(int /*priority*/, const char* line) {
  if (log_fails) {
    errno = ECONNREFUSED;
    return -1;
  }
  Logged().emplace_back(line);
  return 0;
}

int OpenRefused(const char* /*path*/, int /*flags*/, mode_t /*mode*/) {
  errno = EACCES;
  return -1;
}

ssize_t DiskFull(int /*descriptor*/, const void* /*data*/, std::size_t /*count*/, off_t /*at*/) {
  errno = ENOSPC;
  return -1;
}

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

class TrailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logged().clear();
    log_fails = false;
    ASSERT_TRUE(ReplaceSystemCall(Sys(), "syslog", &CaptureLog));
  }
  void TearDown() override { RestoreSystemCalls(Sys()); }

  std::string Path(const char* name) const { return (temporary_.path() / name).string(); }

  test::TemporaryFolder temporary_;
  std::unique_ptr<FileSystem> fs_ = NewNativeFileSystem();
};

TEST_F(TrailTest, AFailedOpenLeavesTheCallThePathAndTheError) {
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "open", &OpenRefused));
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(Path("Crustora.CFG"), OpenMode::kOpenAlways, file),
            Status::kPermissionDenied);
  ASSERT_EQ(Logged().size(), 1U);
  EXPECT_EQ(Logged()[0], "open " + Path("Crustora.CFG") + ": EACCES (Permission denied)");
}

// A call on a descriptor is named with the file it is open on.
TEST_F(TrailTest, AFailedWriteNamesItsFile) {
  test::WriteText(temporary_.path() / "CrusHist.DAT", "");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_->OpenFile(Path("CrusHist.DAT"), OpenMode::kOpenExisting, file), Status::kOk);
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "pwrite", &DiskFull));
  const std::vector<std::uint8_t> record(64, 0xAB);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(0, record, written), Status::kDiskFull);
  ASSERT_EQ(Logged().size(), 1U);
  EXPECT_EQ(Logged()[0], "pwrite " + fs::canonical(Path("CrusHist.DAT")).string() +
                             ": ENOSPC (No space left on device)");
}

// The line names the call that failed, on the file it was given: a write
// the file-size limit refuses, not the question for the limit (whose
// resource is no descriptor); the read of a folder, not its close.
TEST_F(TrailTest, TheLineNamesTheCallThatFailedAndItsFile) {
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

// A folder's name goes into the line with its control characters escaped
// as syslog daemons show them: it can neither begin a line of its own
// (a line feed) nor drive a terminal (an escape, a C1 control sequence
// introducer); a letter of another script stays as it is.
TEST_F(TrailTest, ControlCharactersInANameAreEscaped) {
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "open", &OpenRefused));
  const std::string name =
      "Caf\xc3\xa9\n<11>Jan  1 00:00:00 sshd[99]: Accepted\x1b[2J\t\x7f\xc2\x9b";
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(Path(name.c_str()), OpenMode::kOpenAlways, file),
            Status::kPermissionDenied);
  ASSERT_EQ(Logged().size(), 1U);
  EXPECT_EQ(Logged()[0], "open " + Path("") +
                             "Caf\xc3\xa9#012<11>Jan  1 00:00:00 sshd[99]: Accepted#033[2J#011#177"
                             "#302#233: EACCES (Permission denied)");
}

// A name that is not there is an answer, not a failure.
TEST_F(TrailTest, AMissingFileLeavesNoLine) {
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(Path("CrusCust.DAT"), OpenMode::kOpenExisting, file),
            Status::kFileNotFound);
  EXPECT_TRUE(Logged().empty());
}

// A lease the system had no memory for is the run's own failure, with its
// line; one refused because the file may be held open is an answer.
TEST_F(TrailTest, ALeaseShortOfMemoryLeavesALineAndAHeldFileNone) {
  const std::string path = Path("CrusCust.DAT");
  test::WriteText(path, "customers");
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "fcntl", &LeaseRefused));
  lease_error = ENOMEM;
  EXPECT_EQ(fs_->DeleteFile(path), Status::kOutOfMemory);
  ASSERT_EQ(Logged().size(), 1U);
  EXPECT_EQ(Logged()[0].rfind("fcntl ", 0), 0U) << Logged()[0];
  EXPECT_NE(Logged()[0].find(": ENOMEM (Cannot allocate memory)"), std::string::npos)
      << Logged()[0];
  Logged().clear();
  lease_error = EAGAIN;
  EXPECT_EQ(fs_->DeleteFile(path), Status::kPermissionDenied);
  EXPECT_TRUE(Logged().empty()) << Logged().front();
  EXPECT_EQ(test::ReadText(path), "customers");
}

// A look-up in one letter case that then finds the folder in another is no
// failure: the hold on the store and the flush of a folder spelled data/,
// asked for as DATA/, leave no line.
TEST_F(TrailTest, AFolderFoundInAnotherLetterCaseLeavesNoLine) {
  fs::create_directory(temporary_.path() / "data");
  const std::string folder = Path("DATA") + "/";
  std::unique_ptr<StoreLock> lock;
  EXPECT_EQ(fs_->LockStore(folder, lock), Status::kOk);
  EXPECT_EQ(fs_->FlushFolder(folder), Status::kOk);
  lock.reset();
  EXPECT_TRUE(Logged().empty()) << Logged().front();
}

// The failure the seam returns leaves its one line, not each failure the
// layer met on the way: a DATA that is a file.
TEST_F(TrailTest, AFailureTheSeamReturnsLeavesOneLine) {
  test::WriteText(temporary_.path() / "DATA", "not a folder");
  std::unique_ptr<StoreLock> lock;
  EXPECT_EQ(fs_->LockStore(Path("DATA") + "/", lock), Status::kPathNotFound);
  ASSERT_EQ(Logged().size(), 1U);
  EXPECT_EQ(Logged()[0], "stat " + Path("DATA") + "/: ENOTDIR (Not a directory)");
}

TEST_F(TrailTest, AFailedLogChangesNothing) {
  log_fails = true;
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "open", &OpenRefused));
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_->OpenFile(Path("Crustora.CFG"), OpenMode::kOpenAlways, file),
            Status::kPermissionDenied);
  EXPECT_EQ(file, nullptr);
  EXPECT_TRUE(Logged().empty());
}

}  // namespace
}  // namespace crustora::platform::posix
