// The store while the suite's other programs use it: they open, read and
// save its files while a deletion is under way, and a shop's exports fill its
// folder. Other processes here are real ones (fork); the system-call table
// only chooses the moment at which they act.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/creation_mode.h"
#include "platform/posix/file_system.h"
#include "platform/posix/system_calls.h"
#include "support/files.h"
#include "support/posix/system_call_faults.h"
#include "support/print_status.h"
#include "support/temporary_folder.h"

namespace crustora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadText;
using test::WriteText;

// What runs just after the deletion's write lease is granted, with the
// descriptor that holds it.
std::function<void(int)> g_after_lease;

int FcntlThenAct(int descriptor, int command, int argument) {
  const int result = Sys().fcntl.real(descriptor, command, argument);
  if (command == F_SETLEASE && argument == F_WRLCK && result == 0 && g_after_lease) {
    std::function<void(int)> act;
    act.swap(g_after_lease);  // once
    act(descriptor);
  }
  return result;
}

class StoreInUseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ReplaceSystemCall(Sys(), "fcntl", FcntlThenAct)); }
  void TearDown() override {
    RestoreSystemCall(Sys(), "fcntl");
    g_after_lease = nullptr;
  }

  std::string At(std::string_view name) const {
    return folder_.path().string() + "/" + std::string(name);
  }
  fs::path On(std::string_view name) const { return folder_.path() / name; }

  test::TemporaryFolder folder_;
  PosixFileSystem fs_;
};

// Waits until another process's open has begun to break the lease held on
// `descriptor`; false after five seconds.
bool LeaseBreakBegun(int descriptor) {
  for (int tries = 0; tries < 500; ++tries) {
    if (Sys().fcntl.real(descriptor, F_GETLEASE, 0) != F_WRLCK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Another program opens the file to read it while the deletion holds its
// lease: the system then sends SIGIO, whose default action would end the
// process. The run goes on, notices the break, and the file stays at its
// name for the reader, whose open succeeds.
TEST_F(StoreInUseTest, AReaderThatOpensTheFileDuringTheDeletionKeepsIt) {
  WriteText(On("CrusCust.DAT"), "customers");
  const std::string path = On("CrusCust.DAT").string();
  pid_t reader = -1;
  bool broken = false;
  g_after_lease = [&](int descriptor) {
    reader = fork();
    if (reader == 0) {
      // The copy of the deletion's descriptor goes first: a reader is
      // another program, and while the copy is open the lease stays held
      // until the system breaks it by force, 45 seconds on.
      (void)close(descriptor);
      const int opened = open(path.c_str(), O_RDONLY);
      std::array<char, 9> text{};
      const bool read_it = opened >= 0 && read(opened, text.data(), text.size()) == 9 &&
                           std::string_view(text.data(), text.size()) == "customers";
      _exit(read_it ? 0 : 1);
    }
    broken = reader > 0 && LeaseBreakBegun(descriptor);
  };
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kPermissionDenied);
  ASSERT_GT(reader, 0);
  EXPECT_TRUE(broken) << "the reader's open never broke the lease";
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader did not read the file";
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "customers");
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
}

// Another program saves the file the safe way (a new file written, then
// renamed over the name) and keeps the new file open, after the deletion
// opened and checked the old one: the new file is neither deleted nor moved,
// and nothing is left under another name.
TEST_F(StoreInUseTest, AFileSavedInItsPlaceDuringTheDeletionStays) {
  WriteText(On("CrusCust.DAT"), "customers");
  std::array<int, 2> saved{};
  ASSERT_EQ(pipe2(saved.data(), O_CLOEXEC), 0);
  const std::string temporary = On("CrusCust.TMP").string();
  const std::string path = On("CrusCust.DAT").string();
  pid_t saver = -1;
  g_after_lease = [&](int /*descriptor*/) {
    saver = fork();
    if (saver == 0) {
      const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      const bool done =
          file >= 0 && write(file, "saved", 5) == 5 && rename(temporary.c_str(), path.c_str()) == 0;
      const char byte = done ? 's' : 'x';
      (void)write(saved[1], &byte, 1);
      pause();  // holds the new file open until it is ended
      _exit(0);
    }
    char byte = 0;
    if (saver < 0 || read(saved[0], &byte, 1) != 1 || byte != 's') saver = -1;
  };
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kPermissionDenied);
  ASSERT_GT(saver, 0) << "the save did not happen";
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "saved");
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
  (void)kill(saver, SIGKILL);
  (void)waitpid(saver, nullptr, 0);
  (void)close(saved[0]);
  (void)close(saved[1]);
}

// Every failure of the calls that decide whether the name still names the
// file, or that give it back, leaves the file at its name (or, when the name
// cannot be given back, under its private name, reported as a failure):
// never deleted, never reported deleted.
TEST_F(StoreInUseTest, AFailedCallAfterTheLeaseLeavesTheFile) {
  struct Case {
    std::string_view call;
    std::size_t occurrence;
    int error;
    Status status;
  };
  for (const Case& c : {
           Case{"renameat2", 1, EIO, Status::kOther},
           Case{"renameat2", 1, EEXIST, Status::kOther},
           Case{"renameat2", 1, EINVAL, Status::kOther},
           Case{"lstat", 1, EIO, Status::kOther},
           Case{"fcntl", 2, EIO, Status::kOther},  // F_GETLEASE
           Case{"unlink", 1, EROFS, Status::kPermissionDenied},
           Case{"fstatfs", 1, ENOSYS, Status::kOther},
           Case{"sigaction", 1, EINVAL, Status::kOther},
       }) {
    const test::SysFault fault{c.call, c.occurrence, c.error};
    SCOPED_TRACE(test::Describe(fault));
    WriteText(On("CrusCust.DAT"), "customers");
    PosixFileSystem run;
    test::SystemCallFaults faults;
    faults.Arm(fault);
    const Status deleted = run.DeleteFile(At("CrusCust.DAT"));
    EXPECT_TRUE(faults.fired());
    EXPECT_EQ(deleted, c.status);
    EXPECT_EQ(ReadText(On("CrusCust.DAT")), "customers");
    EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});
  }
}

// A name missing as spelled is looked for in another letter case in one
// listing of its folder a run, however many names are asked for.
TEST_F(StoreInUseTest, AFolderIsScannedOnceARun) {
  for (int i = 0; i < 1000; ++i) WriteText(On("export" + std::to_string(i) + ".csv"), "");
  WriteText(On("crusitem.dat"), "items");
  test::SystemCallFaults faults;
  EXPECT_EQ(fs_.Exist(At("CrusOrdr.DAT")), 0);
  EXPECT_EQ(fs_.Exist(At("CrusCash.DAT")), 0);
  EXPECT_EQ(fs_.Exist(At("CrusItem.DAT")), -1);
  EXPECT_EQ(fs_.DeleteFile(At("CrusItem.DAT")), Status::kOk);
  EXPECT_EQ(fs_.Exist(At("CrusItem.DAT")), 0);  // what the run deleted is gone from its listing
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.OpenFile(At("CrusHist.DAT"), OpenMode::kOpenAlways, file), Status::kOk);
  file.reset();
  EXPECT_EQ(fs_.Exist(At("CRUSHIST.DAT")), -1);  // and what it made is in it
  EXPECT_EQ(faults.calls("opendir"), 1U);
}

// What a run creates gives the group and others no more access than its
// folder gives them, class by class, worked out by hand.
TEST(CreationModeTest, NoMoreThanTheFolderGives) {
  struct Case {
    mode_t folder;
    mode_t requested;
    mode_t mode;
  };
  for (const Case& c : {
           Case{S_IFDIR | 0770, 0666, 0660},
           Case{S_IFDIR | 0755, 0666, 0644},
           Case{S_IFDIR | 0700, 0666, 0600},
           Case{S_IFDIR | 0711, 0666, 0600},
           Case{S_IFDIR | 0777, 0666, 0666},
           Case{S_IFDIR | 0750, 0777, 0750},
           Case{S_IFDIR | 02770, 0777, 0770},  // never a set-id or sticky bit
           Case{S_IFDIR | 01777, 0666, 0666},
           Case{S_IFDIR | 0570, 0666, 0660},
           Case{S_IFDIR | 0705, 0777, 0705},
       }) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ModeWithin(c.folder, c.requested), c.mode);
  }
}

// The owner keeps reading and writing what a run creates, and searching a
// folder it creates, whatever its folder gives: a file or folder without its
// owner's write bit would be read-only to the suite, and a configuration made
// so would be refused on every later start.
TEST(CreationModeTest, TheOwnerKeepsWhatARunCreatesWritable) {
  struct Case {
    mode_t folder;
    mode_t requested;
    mode_t mode;
  };
  for (const Case& c : {
           Case{S_IFDIR | 0555, 0666, 0644},
           Case{S_IFDIR | 0555, 0777, 0755},
           Case{S_IFDIR | 0500, 0666, 0600},
           Case{S_IFDIR | 0500, 0777, 0700},
           Case{S_IFDIR | 0000, 0666, 0600},
           Case{S_IFDIR | 0000, 0777, 0700},
           Case{S_IFDIR | 0100, 0777, 0700},
           Case{S_IFDIR | 0575, 0666, 0664},
           Case{S_IFDIR | 0357, 0777, 0757},
       }) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(ModeWithin(c.folder, c.requested), c.mode);
  }
}

}  // namespace
}  // namespace crustora::platform::posix
