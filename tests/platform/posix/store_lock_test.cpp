// The store's lock on the POSIX file system where it meets what other
// programs and users leave: entries at the lock's name that no run made
// (FIFOs, devices, links), a former run's lock that another user left, and
// another program's lease on the lock's file or on a store file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/posix/file_system.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/system_call_faults.h"
#include "support/temporary_folder.h"

namespace crustora::platform::posix {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::Listing;
using test::WriteText;

// An unprivileged user and group every system has.
constexpr uid_t kNobody = 65534;

class StoreLockTest : public ::testing::Test {
 protected:
  StoreLockTest() { fs::create_directory(Data()); }

  fs::path Data() const { return folder_.path() / "DATA"; }
  fs::path LockFile() const { return Data() / std::string(kStoreLockName); }
  std::string DataFolder() const { return Data().string() + "/"; }

  test::TemporaryFolder folder_;
};

// The entry at `path` as lstat sees it.
struct stat EntryAt(const fs::path& path) {
  struct stat entry {};
  EXPECT_EQ(::lstat(path.c_str(), &entry), 0) << path;
  return entry;
}

// A FIFO, a device or a symbolic link at the lock's name is no lock of a
// run: it is never opened (a FIFO would wait for a writer, a device may act
// on its opening), the hold is refused at once, and the entry stays. The
// one open of the name is the make-if-free that finds it taken.
TEST_F(StoreLockTest, AnEntryThatIsNoFileIsNeverOpenedAndStays) {
  WriteText(folder_.path() / "Outside.TXT", "");
  struct Case {
    std::string_view kind;
    int (*lay)(const char* lock, const char* outside);
  };
  for (const Case& c : {
           Case{"a FIFO", [](const char*lock, const char*) { return ::mkfifo(lock, 0666); }},
           Case{"a character device",
                [](const char*lock, const char*) {
                  return ::mknod(lock, S_IFCHR | 0666, makedev(1, 3));  // the null device
                }},
           Case{"a symbolic link to an empty file",
                [](const char*lock, const char*outside) { return ::symlink(outside, lock); }},
       }) {
    SCOPED_TRACE(std::string(c.kind));
    fs::remove(LockFile());
    if (c.lay(LockFile().c_str(), (folder_.path() / "Outside.TXT").c_str()) != 0) {
      ADD_FAILURE() << "cannot lay out " << c.kind << ": " << std::strerror(errno);
      continue;
    }
    const struct stat before = EntryAt(LockFile());
    PosixFileSystem run;
    test::SystemCallFaults harness;
    {
      std::unique_ptr<StoreLock> lock;
      EXPECT_EQ(run.LockStore(DataFolder(), lock), Status::kPermissionDenied);
      EXPECT_EQ(lock, nullptr);
    }
    for (const test::SysEvent& event : harness.log()) {
      if (event.call == "open" && event.path == LockFile()) {
        EXPECT_TRUE(event.failed && event.error == EEXIST) << "opened: " << c.kind;
      }
    }
    const struct stat after = EntryAt(LockFile());
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

// A former run's lock that another user left (a run of root killed while it
// asked), which this user may not write, blocks no one who may change the
// store: while no run holds it, it is removed and this run makes its own.
// While a run of root holds it, the store is in use, as for root. Run as an unprivileged user in a
// child process; the former lock is root's, readable by all as a run makes
// it under the usual umask.
TEST_F(StoreLockTest, AnotherUsersFormerLockBlocksNoOneWhoMayChangeTheStore) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
  WriteText(LockFile(), "");
  ASSERT_EQ(::chmod(LockFile().c_str(), 0644), 0);
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chown(Data().c_str(), kNobody, kNobody), 0);

  // The hold an unprivileged run gets: its status, and the owner of the lock's
  // file while it holds it (or -1).
  const auto hold_as_nobody = [this](Status& status, long& owner) {
    std::array<int, 2> answer{};
    ASSERT_EQ(::pipe(answer.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(answer[0]);
      std::array<long, 2> result{static_cast<long>(Status::kOther), -1};
      if (::setresgid(kNobody, kNobody, kNobody) == 0 &&
          ::setresuid(kNobody, kNobody, kNobody) == 0) {
        PosixFileSystem run;
        std::unique_ptr<StoreLock> lock;
        result[0] = static_cast<long>(run.LockStore(DataFolder(), lock));
        struct stat entry {};
        if (lock != nullptr && ::lstat(LockFile().c_str(), &entry) == 0) result[1] = entry.st_uid;
      }
      const ssize_t written = ::write(answer[1], result.data(), sizeof result);
      (void)written;
      ::_exit(0);
    }
    ::close(answer[1]);
    std::array<long, 2> result{static_cast<long>(Status::kOther), -1};
    EXPECT_EQ(::read(answer[0], result.data(), sizeof result), static_cast<ssize_t>(sizeof result));
    ::close(answer[0]);
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    status = static_cast<Status>(result[0]);
    owner = result[1];
  };

  Status status = Status::kOther;
  long owner = 0;
  hold_as_nobody(status, owner);
  EXPECT_EQ(status, Status::kOk);
  EXPECT_EQ(owner, static_cast<long>(kNobody));  // its own, made anew
  EXPECT_TRUE(Listing(Data()).empty());          // and removed when it let go

  PosixFileSystem root_run;
  std::unique_ptr<StoreLock> held;
  ASSERT_EQ(root_run.LockStore(DataFolder(), held), Status::kOk);
  ASSERT_EQ(EntryAt(LockFile()).st_uid, 0U);
  hold_as_nobody(status, owner);
  EXPECT_EQ(status, Status::kInUse);
  EXPECT_EQ(EntryAt(LockFile()).st_uid, 0U);
}

// Another user's file at the lock's name that is no former run's lock (it
// holds bytes) stays as it is, for root as for any user.
TEST_F(StoreLockTest, AnotherUsersFileWithTextStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to lay out another user's file";
  WriteText(LockFile(), "another user's notes");
  ASSERT_EQ(::chown(LockFile().c_str(), kNobody, kNobody), 0);
  PosixFileSystem run;
  {
    std::unique_ptr<StoreLock> lock;
    EXPECT_EQ(run.LockStore(DataFolder(), lock), Status::kPermissionDenied);
  }
  EXPECT_EQ(test::ReadText(LockFile()), "another user's notes");
  EXPECT_EQ(EntryAt(LockFile()).st_uid, kNobody);
}

// ---------------------------------------------------------------- leases

// A read lease on `path`, held by a child process until it is told to end
// (its standard input closed); one that `gives_up` lets go when the system
// asks it to (the SIGIO of a lease break), as a well-behaved holder does,
// while the other keeps it, as a holder slow to answer does until the
// system's lease-break time.
class LeaseHolder {
 public:
  LeaseHolder(const fs::path& path, bool gives_up) {
    std::array<int, 2> ready{};
    std::array<int, 2> stop{};
    if (::pipe(ready.data()) != 0 || ::pipe(stop.data()) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      static int held = -1;
      held = ::open(path.c_str(), O_RDONLY);
      struct sigaction on_break {};
      on_break.sa_handler =
          gives_up ? +[](int) { (void)::fcntl(held, F_SETLEASE, F_UNLCK); } : SIG_IGN;
      (void)::sigaction(SIGIO, &on_break, nullptr);
      const char taken = held >= 0 && ::fcntl(held, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
      const ssize_t written = ::write(ready[1], &taken, 1);
      (void)written;
      char ignored = 0;
      while (::read(stop[0], &ignored, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    char taken = 'n';
    while (::read(ready[0], &taken, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    taken_ = taken == 'y';
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;
  LeaseHolder(LeaseHolder&&) = delete;
  LeaseHolder& operator=(LeaseHolder&&) = delete;
  ~LeaseHolder() {
    if (child_ <= 0) return;
    ::close(stop_);
    int status = 0;
    ::waitpid(child_, &status, 0);
  }
  bool taken() const { return taken_; }

 private:
  pid_t child_ = -1;
  int stop_ = -1;
  bool taken_ = false;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// An open of a store file that another program's lease holds up waits a few
// seconds at most (the system would wait 45 s, its lease-break time): past
// that the file is held, as a file another program holds open is, with a
// line in the trail. A holder that lets its lease go when asked is waited
// for, and the file is opened.
TEST_F(StoreLockTest, AStoreFileUnderALeaseWaitsAFewSecondsAtMost) {
  const fs::path extras = Data() / "CrusExtr.DAT";
  WriteText(extras, "extras");
  for (const bool gives_up : {false, true}) {
    SCOPED_TRACE(gives_up ? "a holder that gives it up" : "a holder slow to give it up");
    const LeaseHolder holder(extras, gives_up);
    ASSERT_TRUE(holder.taken()) << "no lease on a file of this file system";
    PosixFileSystem run;
    std::unique_ptr<File> file;
    const Clock::time_point start = Clock::now();
    const Status opened = run.OpenFile(extras.string(), OpenMode::kOpenExisting, file);
    const double waited = SecondsSince(start);
    EXPECT_LT(waited, 5.0);
    EXPECT_EQ(opened, gives_up ? Status::kOk : Status::kPermissionDenied) << StatusName(opened);
    EXPECT_EQ(file != nullptr, gives_up);
  }
}

// The lock's file under another program's lease is, past the same bound,
// a store in use: "Data In Use!", never a wait of the lease-break time.
TEST_F(StoreLockTest, ALockFileUnderALeaseIsInUseAfterAFewSecondsAtMost) {
  WriteText(LockFile(), "");
  const LeaseHolder holder(LockFile(), false);
  ASSERT_TRUE(holder.taken()) << "no lease on a file of this file system";
  PosixFileSystem run;
  std::unique_ptr<StoreLock> lock;
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(run.LockStore(DataFolder(), lock), Status::kInUse);
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_EQ(lock, nullptr);
  EXPECT_TRUE(fs::exists(LockFile()));
}

}  // namespace
}  // namespace crustora::platform::posix
