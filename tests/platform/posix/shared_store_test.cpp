// A store that other programs share, on the POSIX file system: folders named
// in another letter case, the read-only attribute as Samba keeps it, files
// that another process holds open, and symbolic links that would lead out of
// the store. The same checks against a real smbd and a program under Wine
// are in scripts/test-peers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/dos_attributes.h"
#include "platform/posix/file_system.h"
#include "store/data_files.h"
#include "support/cannot_run.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/program_folder.h"
#include "support/system_call_faults.h"

namespace crustora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadText;
using test::WriteText;
using namespace std::string_view_literals;

class SharedStoreTest : public ::testing::Test {
 protected:
  std::string At(std::string_view relative) const {
    return folder_.root().string() + "/" + std::string(relative);
  }

  crustora::test::ProgramFolder folder_;
  FileSystem& fs_ = folder_.real_fs();
};

// ---------------------------------------------------------------- folder names

// The store's folders in another letter case are the store's folders: a
// search, an open, a deletion and a new file all go to them, and no folder
// of the spelling asked for is made beside them.
TEST_F(SharedStoreTest, FoldersInAnyLetterCase) {
  for (const std::string_view on_disk : {"data"sv, "Data"sv, "dATA"sv}) {
    SCOPED_TRACE(std::string(on_disk));
    // Each case is a run of its own: a run lists a folder once.
    PosixFileSystem run;
    const fs::path data = folder_.root() / on_disk;
    fs::create_directory(data);
    WriteText(data / "Crustora.CFG", "config");
    WriteText(data / "CrusCust.DAT", "customers");

    EXPECT_NE(run.Exist(At("DATA/NUL")), 0);
    EXPECT_NE(run.Exist(At("DATA/crustora.cfg")), 0);
    EXPECT_EQ(run.CreateFolder(At("DATA/")), Status::kOther);  // exists already
    EntryAttributes found;
    EXPECT_EQ(run.FindEntry(At("DATA/CRUSTORA.CFG"), found), Status::kOk);
    std::unique_ptr<File> file;
    ASSERT_EQ(run.OpenFile(At("DATA/Crustora.CFG"), OpenMode::kOpenExisting, file), Status::kOk);
    EXPECT_EQ(file->Close(), Status::kOk);
    ASSERT_EQ(run.OpenFile(At("DATA/CrusItem.DAT"), OpenMode::kOpenAlways, file), Status::kOk);
    EXPECT_EQ(file->Close(), Status::kOk);
    EXPECT_EQ(run.DeleteFile(At("DATA/CrusCust.DAT")), Status::kOk);

    EXPECT_EQ(Listing(folder_.root()), std::vector<std::string>{std::string(on_disk)});
    EXPECT_EQ(Listing(data), (std::vector<std::string>{"CrusItem.DAT", "Crustora.CFG"}));
    fs::remove_all(data);
  }
}

// The data file layer, as a run uses it: the folders found in another letter
// case are used, and nothing new is made beside them.
TEST_F(SharedStoreTest, ResolvedFoldersInAnotherLetterCaseAreUsed) {
  fs::create_directory(folder_.root() / "data");
  fs::create_directory(folder_.root() / "Control");
  WriteText(folder_.root() / "data" / "crustora.cfg", std::string(2048, 'c'));
  crustora::test::ProgramFolderFileSystem shop(fs_, folder_.ExecutablePath());
  store::DataFiles files(shop);
  files.ResolveFolders();
  EXPECT_EQ(files.DataFileExists("Crustora.CFG"), store::kTrue16);
  EXPECT_EQ(files.DeleteDataFile("Crustora.CFG"), store::Status::kOk);
  EXPECT_EQ(Listing(folder_.root()), (std::vector<std::string>{"Control", "data"}));
  // The run holds the store in data/ too: the lock's file is there.
  EXPECT_EQ(Listing(folder_.root() / "data"),
            std::vector<std::string>{std::string(platform::kStoreLockName)});
}

// ---------------------------------------------------------------- read-only as Samba keeps it

// Samba keeps read-only in its record and leaves the file mode writable. The
// record below is what Debian 12's smbd wrote for `setmode FILE +r` (the
// checks against smbd itself are in scripts/test-peers).
TEST_F(SharedStoreTest, ReadOnlyInSambasRecordRefusesOpenAndDeletion) {
  struct Case {
    const char* label;
    std::string_view record;
    bool read_only;
    bool hidden;
  };
  for (const Case& c : {
           Case{"read-only",
                "\0\0\5\0\5\0\0\0\x11\0\0\0\x01\0\0\0\xac\xf6\xcc\xcc\x7e\x8d\xdd\x01"sv, true,
                false},
           Case{"read-only hidden system",
                "\0\0\5\0\5\0\0\0\x11\0\0\0\x07\0\0\0\xac\xf6\xcc\xcc\x7e\x8d\xdd\x01"sv, true,
                true},
           Case{"archive", "\0\0\5\0\5\0\0\0\x11\0\0\0\x20\0\0\0\xac\xf6\xcc\xcc\x7e\x8d\xdd\x01"sv,
                false, false},
           Case{"read-only as text", "0x1"sv, true, false},
       }) {
    SCOPED_TRACE(c.label);
    const fs::path path = folder_.root() / "CrusCust.DAT";
    WriteText(path, "customers");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    if (setxattr(path.c_str(), kDosAttributeName, c.record.data(), c.record.size(), 0) != 0) {
      ASSERT_EQ(errno, ENOTSUP);
      CRUSTORA_CANNOT_RUN("the temporary folder keeps no extended attributes");
    }
    EntryAttributes found;
    ASSERT_EQ(fs_.FindEntry(At("CrusCust.DAT"), found), Status::kOk);
    EXPECT_EQ(found.read_only, c.read_only);
    EXPECT_EQ(found.hidden, c.hidden);
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.OpenFile(At("CrusCust.DAT"), OpenMode::kOpenAlways, file),
              c.read_only ? Status::kPermissionDenied : Status::kOk);
    file.reset();
    EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")),
              c.read_only ? Status::kPermissionDenied : Status::kOk);
    EXPECT_EQ(fs::exists(path), c.read_only);
    fs::remove(path);
  }
}

// ---------------------------------------------------------------- files held open

// Another descriptor of the file, in this process or another one: the
// deletion fails as Windows fails it for a file open without delete sharing,
// and the file stays. Once it is closed the file goes.
TEST_F(SharedStoreTest, AFileHeldOpenIsNotDeleted) {
  const fs::path path = folder_.root() / "CrusCust.DAT";
  for (const int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
    SCOPED_TRACE(flags);
    // Each case is a run of its own: a run lists a folder once.
    PosixFileSystem run;
    WriteText(path, "customers");
    const int held = open(path.c_str(), flags | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_EQ(run.DeleteFile(At("CRUSCUST.DAT")), Status::kPermissionDenied);
    EXPECT_EQ(ReadText(path), "customers");
    ASSERT_EQ(close(held), 0);
    EXPECT_EQ(run.DeleteFile(At("CRUSCUST.DAT")), Status::kOk);
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(SharedStoreTest, AFileAnotherProcessHoldsOpenIsNotDeleted) {
  const fs::path path = folder_.root() / "CrusCust.DAT";
  WriteText(path, "customers");
  std::array<int, 2> ready{};
  std::array<int, 2> release{};
  ASSERT_EQ(pipe2(ready.data(), O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(release.data(), O_CLOEXEC), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The child opens the file itself, says so, and holds it until the
    // parent's end of the pipe closes.
    (void)close(ready[0]);
    (void)close(release[1]);
    const int held = open(path.c_str(), O_RDWR);
    char byte = held >= 0 ? 'h' : 'x';
    (void)write(ready[1], &byte, 1);
    (void)read(release[0], &byte, 1);
    _exit(0);
  }
  (void)close(ready[1]);
  (void)close(release[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'h');
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kPermissionDenied);
  EXPECT_EQ(ReadText(path), "customers");
  (void)close(release[1]);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  (void)close(ready[0]);
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kOk);
  EXPECT_FALSE(fs::exists(path));
}

// A lease refused for another reason than another descriptor (not the
// file's owner and no CAP_LEASE: EACCES; leases off or a file system without
// them: EINVAL) leaves the doubt, and the file stays; so does one whose
// attributes cannot be read.
TEST_F(SharedStoreTest, WhenItCannotBeToldTheFileStays) {
  const fs::path path = folder_.root() / "CrusCust.DAT";
  WriteText(path, "customers");
  struct Case {
    std::string_view call;
    crustora::test::SystemError error;
  };
  for (const Case& c : {Case{"fcntl", EACCES}, Case{"fcntl", EINVAL}, Case{"fcntl", EAGAIN},
                        Case{"fgetxattr", EIO}}) {
    const crustora::test::SysFault fault{c.call, 1, c.error};
    SCOPED_TRACE(crustora::test::Describe(fault));
    crustora::test::SystemCallFaults faults;
    faults.Arm(fault);
    const Status deleted = fs_.DeleteFile(At("CrusCust.DAT"));
    EXPECT_TRUE(faults.fired());
    EXPECT_NE(deleted, Status::kOk);
    EXPECT_EQ(ReadText(path), "customers");
  }
  EXPECT_EQ(fs_.DeleteFile(At("CrusCust.DAT")), Status::kOk);
}

// ---------------------------------------------------------------- symbolic links

// A store file that is a symbolic link is never opened, read or written
// through, whatever it points at; deleting it removes the link alone.
TEST_F(SharedStoreTest, ALinkInTheStoreIsNeverFollowed) {
  const fs::path elsewhere = folder_.root() / "elsewhere";
  fs::create_directories(elsewhere / "folder");
  fs::create_directory(folder_.root() / "DATA");
  struct Case {
    const char* label;
    fs::path target;
  };
  for (const Case& c : {
           Case{"to a file", elsewhere / "zeros.bin"},
           Case{"to a read-only file", elsewhere / "locked.bin"},
           Case{"to a folder", elsewhere / "folder"},
           Case{"to nothing", elsewhere / "missing.bin"},
       }) {
    SCOPED_TRACE(c.label);
    // Each case is a run of its own: a run lists a folder once.
    PosixFileSystem run;
    WriteText(elsewhere / "zeros.bin", std::string(2048, '\0'));
    WriteText(elsewhere / "locked.bin", std::string(2048, '\0'));
    ASSERT_EQ(chmod((elsewhere / "locked.bin").c_str(), 0444), 0);
    const fs::path link = folder_.root() / "DATA" / "Crustora.CFG";
    fs::create_symlink(c.target, link);

    for (const OpenMode mode : {OpenMode::kOpenExisting, OpenMode::kOpenAlways}) {
      std::unique_ptr<File> file;
      EXPECT_EQ(run.OpenFile(At("DATA/Crustora.CFG"), mode, file), Status::kPermissionDenied);
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(run.OpenFile(At("DATA/CRUSTORA.CFG"), mode, file), Status::kPermissionDenied);
    }
    EntryAttributes found{true, true, true, true};
    EXPECT_EQ(run.FindEntry(At("DATA/crustora.cfg"), found), Status::kOk);
    EXPECT_FALSE(found.folder);
    EXPECT_FALSE(found.hidden);
    EXPECT_FALSE(found.system);

    EXPECT_EQ(run.DeleteFile(At("DATA/Crustora.CFG")), Status::kOk);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(ReadText(elsewhere / "zeros.bin"), std::string(2048, '\0'));
    EXPECT_EQ(ReadText(elsewhere / "locked.bin"), std::string(2048, '\0'));
    EXPECT_TRUE(fs::is_directory(elsewhere / "folder"));
    EXPECT_FALSE(fs::exists(elsewhere / "missing.bin"));
    fs::remove(link);
    ASSERT_EQ(chmod((elsewhere / "locked.bin").c_str(), 0644), 0);
  }
}

// The store's folders themselves may be links an administrator set up; they
// are followed, and the store behind them is used.
TEST_F(SharedStoreTest, FoldersThatAreLinksAreFollowed) {
  const fs::path store = folder_.root() / "shared" / "store";
  fs::create_directories(store);
  fs::create_directories(folder_.root() / "shared" / "control");
  fs::create_directory_symlink(store, folder_.root() / "DATA");
  fs::create_directory_symlink(folder_.root() / "shared" / "control", folder_.root() / "CONTROL");
  WriteText(store / "Crustora.CFG", std::string(2048, 'c'));

  crustora::test::ProgramFolderFileSystem shop(fs_, folder_.ExecutablePath());
  store::DataFiles files(shop);
  files.ResolveFolders();
  EXPECT_EQ(files.DataFileExists("Crustora.CFG"), store::kTrue16);
  ASSERT_EQ(files.OpenDataFile("Crustora.CFG"), 21);
  files.CloseDataFile(21);
  EXPECT_EQ(files.DeleteDataFile("Crustora.CFG"), store::Status::kOk);
  // The run's lock's file, behind the link too, while the run holds it.
  EXPECT_EQ(Listing(store), std::vector<std::string>{std::string(platform::kStoreLockName)});
  EXPECT_TRUE(fs::is_symlink(folder_.root() / "DATA"));
  EXPECT_TRUE(fs::is_symlink(folder_.root() / "CONTROL"));
}

}  // namespace
}  // namespace crustora::platform::posix
