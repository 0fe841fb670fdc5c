// What the POSIX file system does beyond what every layer does (that is in
// file_system_contract_test.cpp): two spellings of one name, the umask,
// read-only files by permission bits even for root, the descriptor itself,
// symbolic links, and paths of any length.

#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_calls.h"
#include "platform/system_call.h"
#include "store/data_files.h"
#include "support/cannot_run.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/program_folder.h"
#include "support/read_whole.h"
#include "support/transfers_in_part.h"

namespace crustora::platform::posix {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadText;
using test::ReadWhole;
using test::WriteText;

// Sets the process's umask for one scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(umask(mask)) {}
  ~Umask() { umask(saved_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;
  Umask(Umask&&) = delete;
  Umask& operator=(Umask&&) = delete;

 private:
  mode_t saved_;
};

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // The path of an entry in the temporary folder, as the core spells paths.
  std::string At(std::string_view relative) const {
    return folder_.root().string() + "/" + std::string(relative);
  }

  test::ProgramFolder folder_;
  FileSystem& fs_ = folder_.real_fs();
};

// ---------------------------------------------------------------- executable

TEST_F(PosixFileSystemTest, ExecutablePathIsTheRunningProgram) {
  const std::string path = fs_.ExecutablePath();
  EXPECT_EQ(path, fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(path.front(), '/');
}

// The link is read whole however long it is; the 127 characters that a
// Windows buffer would hold are no limit here.
TEST_F(PosixFileSystemTest, SymbolicLinksAreReadWhole) {
  for (const std::size_t length : {1U, 127U, 128U, 255U, 256U, 257U, 511U, 512U, 1000U, 4000U}) {
    SCOPED_TRACE(length);
    const std::string target = "/" + std::string(length - 1, 'a');
    const fs::path link = folder_.root() / ("link" + std::to_string(length));
    fs::create_symlink(target, link);
    EXPECT_EQ(ReadSymbolicLink(link.string()), target);
  }
  EXPECT_EQ(ReadSymbolicLink(At("missing")), "");
}

// ---------------------------------------------------------------- Exist and CreateFolder

// Only a bare "NUL" is the device here; "NUL.TXT" is a name like any other.
TEST_F(PosixFileSystemTest, OnlyABareNulIsTheDevice) {
  fs::create_directory(folder_.root() / "DATA");
  EXPECT_EQ(fs_.Exist(At("DATA/NUL.TXT")), 0);
  EXPECT_EQ(fs_.Exist(At("DATA/NULL")), 0);
  WriteText(folder_.root() / "DATA" / "nul.txt", "x");
  // A new run: the run above has listed DATA/ without it.
  PosixFileSystem next_run;
  EXPECT_EQ(next_run.Exist(At("DATA/NUL.TXT")), -1);
}

TEST_F(PosixFileSystemTest, CreateFolderHonoursTheUmask) {
  const Umask mask(027);
  ASSERT_EQ(fs_.CreateFolder(At("DATA/")), Status::kOk);
  struct stat entry {};
  ASSERT_EQ(stat(At("DATA").c_str(), &entry), 0);
  EXPECT_EQ(entry.st_mode & 07777, 0750U);
}

// ---------------------------------------------------------------- opening

// The name as spelled wins; among other spellings the byte-wise smallest, so
// that the choice never depends on the order of the folder.
TEST_F(PosixFileSystemTest, ExactSpellingWinsThenTheSmallestName) {
  WriteText(folder_.root() / "a.dat", "lower");
  WriteText(folder_.root() / "A.DAT", "upper");
  WriteText(folder_.root() / "A.dat", "mixed");
  struct Case {
    std::string_view name;
    std::string_view contents;
  };
  for (const Case& c : {Case{"a.dat", "lower"}, Case{"A.DAT", "upper"}, Case{"A.dat", "mixed"},
                        Case{"a.DAT", "upper"}, Case{"a.Dat", "upper"}}) {
    SCOPED_TRACE(std::string(c.name));
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.OpenFile(At(c.name), OpenMode::kOpenExisting, file), Status::kOk);
    EXPECT_EQ(ReadWhole(*file), c.contents);
  }
}

TEST_F(PosixFileSystemTest, OpenAlwaysCreatesTheFileAsTheUmaskAllows) {
  const Umask mask(022);
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.OpenFile(At("CrusCust.DAT"), OpenMode::kOpenAlways, file), Status::kOk);
  EXPECT_EQ(file->Close(), Status::kOk);
  EXPECT_EQ(fs::status(folder_.root() / "CrusCust.DAT").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// A file made by the open itself is writable whatever the umask gave it;
// opened again later it is read-only like any other such file.
TEST_F(PosixFileSystemTest, AFileJustCreatedIsNeverReadOnly) {
  const Umask mask(0222);
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.OpenFile(At("New.DAT"), OpenMode::kOpenAlways, file), Status::kOk);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(0, std::vector<std::uint8_t>{1, 2, 3}, written), Status::kOk);
  EXPECT_EQ(written, 3U);
  file.reset();
  EXPECT_EQ(fs_.OpenFile(At("New.DAT"), OpenMode::kOpenAlways, file), Status::kPermissionDenied);
}

// A file left in the pointer by an earlier open is released by a failed one,
// whichever way it fails; the statuses themselves are the contract's.
TEST_F(PosixFileSystemTest, AFailedOpenReleasesTheFileItWasGiven) {
  fs::create_directory(folder_.root() / "Folder.DAT");
  WriteText(folder_.root() / "Shop.TXT", "x");
  struct Case {
    std::string_view path;
    OpenMode mode;
    Status status;
  };
  for (const Case& c : {
           Case{"Missing.DAT", OpenMode::kOpenExisting, Status::kFileNotFound},
           Case{"MISSING/Crustora.CFG", OpenMode::kOpenExisting, Status::kPathNotFound},
           Case{"MISSING/Crustora.CFG", OpenMode::kOpenAlways, Status::kPathNotFound},
           Case{"Shop.TXT/Crustora.CFG", OpenMode::kOpenAlways, Status::kPathNotFound},
           Case{"Folder.DAT", OpenMode::kOpenAlways, Status::kPermissionDenied},
           Case{"Folder.DAT", OpenMode::kOpenExisting, Status::kPermissionDenied},
           Case{"FOLDER.dat", OpenMode::kOpenAlways, Status::kPermissionDenied},
       }) {
    SCOPED_TRACE(std::string(c.path));
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.OpenFile(At("Shop.TXT"), OpenMode::kOpenExisting, file), Status::kOk);
    EXPECT_EQ(fs_.OpenFile(At(c.path), c.mode, file), c.status);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(Listing(folder_.root()), (std::vector<std::string>{"Folder.DAT", "Shop.TXT"}));
}

struct Permissions {
  const char* label;
  mode_t mode;
  bool read_only;
  friend void PrintTo(const Permissions& value, std::ostream* out) { *out << value.label; }
};

class ReadOnlyTest : public PosixFileSystemTest, public ::testing::WithParamInterface<Permissions> {
 protected:
  void SetUp() override {
    const mode_t mode = GetParam().mode;
    if (geteuid() != 0 && (mode & 0600) != 0600 && !GetParam().read_only) {
      CRUSTORA_CANNOT_RUN("only root opens a file whose owner may not read and write it");
    }
    WriteText(folder_.root() / "Crustora.CFG", "config");
    ASSERT_EQ(chmod(At("Crustora.CFG").c_str(), mode), 0);
  }
};

// Without any write permission bit a file is read-only, as Wine and Samba
// show it to Windows programs, and that holds for root as well.
TEST_P(ReadOnlyTest, OpenIsRefusedExactlyForAFileWithoutWriteBits) {
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.OpenFile(At("crustora.cfg"), OpenMode::kOpenAlways, file),
            GetParam().read_only ? Status::kPermissionDenied : Status::kOk);
  EXPECT_EQ(file == nullptr, GetParam().read_only);
  EntryAttributes found;
  EXPECT_EQ(fs_.FindEntry(At("CRUSTORA.CFG"), found), Status::kOk);
  EXPECT_EQ(found.read_only, GetParam().read_only);
}

TEST_P(ReadOnlyTest, DeleteIsRefusedExactlyForAFileWithoutWriteBits) {
  EXPECT_EQ(fs_.DeleteFile(At("CRUSTORA.CFG")),
            GetParam().read_only ? Status::kPermissionDenied : Status::kOk);
  EXPECT_EQ(fs::exists(folder_.root() / "Crustora.CFG"), GetParam().read_only);
  if (GetParam().read_only) {
    EXPECT_EQ(ReadText(folder_.root() / "Crustora.CFG"), "config");
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyTest,
                         ::testing::Values(Permissions{"ReadForAll", 0444, true},
                                           Permissions{"ReadAndRunForAll", 0555, true},
                                           Permissions{"OwnerReadOnly", 0400, true},
                                           Permissions{"NoBitsAtAll", 0000, true},
                                           Permissions{"OwnerWrites", 0644, false},
                                           Permissions{"OwnerOnly", 0600, false},
                                           Permissions{"OnlyOwnerWriteBit", 0244, false},
                                           Permissions{"OnlyGroupWriteBit", 0464, false},
                                           Permissions{"OnlyOthersWriteBit", 0446, false}),
                         [](const auto& test) { return std::string(test.param.label); });

// ---------------------------------------------------------------- the open file

// The descriptors of this process open on `path`.
std::vector<int> DescriptorsOn(const fs::path& path) {
  std::vector<int> descriptors;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error) == path) {
      descriptors.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  return descriptors;
}

// The descriptor is opened for reading and writing, not inherited by child
// processes, and released by Close or, failing that, by the destructor.
TEST_F(PosixFileSystemTest, DescriptorIsReadWriteCloseOnExecAndReleased) {
  const fs::path path = fs::canonical(folder_.root()) / "Data.BIN";
  WriteText(path, "x");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.OpenFile(At("Data.BIN"), OpenMode::kOpenAlways, file), Status::kOk);
  const std::vector<int> open = DescriptorsOn(path);
  ASSERT_EQ(open.size(), 1U);
  const int flags = fcntl(open.front(), F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
  EXPECT_EQ(flags & O_APPEND, 0);
  EXPECT_NE(fcntl(open.front(), F_GETFD) & FD_CLOEXEC, 0);

  file.reset();
  EXPECT_EQ(DescriptorsOn(path), std::vector<int>{});
  ASSERT_EQ(fs_.OpenFile(At("Data.BIN"), OpenMode::kOpenAlways, file), Status::kOk);
  EXPECT_EQ(file->Close(), Status::kOk);
  EXPECT_EQ(DescriptorsOn(path), std::vector<int>{});
}

// The system may move fewer bytes than asked, as a file share does, or be
// interrupted by a signal before it moves any: these rows move at most a few
// bytes a call and fail every third call with EINTR.
int g_transfers = 0;

bool Interrupted() {
  if (++g_transfers % 3 != 0) return false;
  errno = EINTR;
  return true;
}

ssize_t PreadInPart(int descriptor, void* buffer, std::size_t count, off_t offset) {
  if (Interrupted()) return -1;
  return Sys().pread.real(descriptor, buffer, std::min(count, test::kMovedInPart), offset);
}

ssize_t PwriteInPart(int descriptor, const void* data, std::size_t count, off_t offset) {
  if (Interrupted()) return -1;
  return Sys().pwrite.real(descriptor, data, std::min(count, test::kMovedInPart), offset);
}

// A read or a write that the system completes in part, or interrupts, is
// asked again for the rest: a read comes back short only where the file ends,
// and a record is never read with zeros in place of bytes the file holds.
TEST_F(PosixFileSystemTest, ATransferDeliveredInPartIsAskedAgainForTheRest) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.OpenFile(At("Crustora.CFG"), OpenMode::kOpenAlways, file), Status::kOk);
  const test::RowsRestored restore(Sys());
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "pread", PreadInPart));
  ASSERT_TRUE(ReplaceSystemCall(Sys(), "pwrite", PwriteInPart));

  test::ExpectWholeTransfers(*file, folder_.root() / "Crustora.CFG");
  EXPECT_GT(g_transfers, 40);
}

// A file the run made as a new file stays held by it until it is named, so
// that another run's clean-up of leftovers never takes it, and it is given a
// name only while its own name still holds what the run made: an empty file
// that another program made there after removing it (with rm, say) is not
// this run's to name, and stays as it is; Crustora.CFG is not made.
TEST_F(PosixFileSystemTest, ANewFileIsNamedOnlyWhileItsNameHoldsWhatTheRunMade) {
  const std::vector<std::uint8_t> record(2048, 7);
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced by another run" : "as the run made it");
    folder_.NewRun();
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.OpenFile(At("Crustora.CFG.new00"), OpenMode::kCreateNew, file), Status::kOk);
    std::size_t written = 0;
    ASSERT_EQ(file->WriteAt(0, record, written), Status::kOk);
    ASSERT_EQ(file->Close(), Status::kOk);
    // Closed, it is still held by the run that made it: another run's
    // clean-up of leftovers cannot take it for one that nothing holds.
    EXPECT_EQ(NewNativeFileSystem()->DeleteFile(At("Crustora.CFG.new00")),
              Status::kPermissionDenied);
    if (replaced) {
      fs::remove(folder_.root() / "Crustora.CFG.new00");
      WriteText(folder_.root() / "Crustora.CFG.new00", "");
    }
    const Status named = fs_.RenameNoReplace(At("Crustora.CFG.new00"), At("Crustora.CFG"));
    if (replaced) {
      EXPECT_EQ(named, Status::kPermissionDenied);
      EXPECT_EQ(Listing(folder_.root()), std::vector<std::string>{"Crustora.CFG.new00"});
      EXPECT_EQ(ReadText(folder_.root() / "Crustora.CFG.new00"), "");
      fs::remove(folder_.root() / "Crustora.CFG.new00");
    } else {
      EXPECT_EQ(named, Status::kOk);
      EXPECT_EQ(ReadText(folder_.root() / "Crustora.CFG"), std::string(2048, '\7'));
    }
  }
}

TEST_F(PosixFileSystemTest, AFullDeviceIsDiskFull) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.OpenFile("/dev/full", OpenMode::kOpenExisting, file), Status::kOk);
  std::size_t written = 99;
  EXPECT_EQ(file->WriteAt(0, std::vector<std::uint8_t>(16, 1), written), Status::kDiskFull);
  EXPECT_EQ(written, 0U);
}

// ---------------------------------------------------------------- search and deletion

// A search that fails reports no attributes, whatever the caller held.
TEST_F(PosixFileSystemTest, AFailedSearchReportsNoAttributes) {
  WriteText(folder_.root() / "CRUSCUST.DAT", "x");
  struct Case {
    std::string_view path;
    Status status;
  };
  for (const Case& c : {
           Case{"CrusItem.DAT", Status::kFileNotFound},
           Case{"MISSING/CrusCust.DAT", Status::kPathNotFound},
           Case{"CRUSCUST.DAT/CrusCust.DAT", Status::kPathNotFound},
       }) {
    SCOPED_TRACE(std::string(c.path));
    EntryAttributes found{true, true, true, true};
    EXPECT_EQ(fs_.FindEntry(At(c.path), found), c.status);
    EXPECT_FALSE(found.folder);
    EXPECT_FALSE(found.hidden);
    EXPECT_FALSE(found.system);
    EXPECT_FALSE(found.read_only);
  }
}

// A file system without extended attributes has no hidden or system files.
TEST_F(PosixFileSystemTest, FindEntryWithoutExtendedAttributes) {
  EntryAttributes found{true, true, true, false};
  ASSERT_EQ(fs_.FindEntry("/proc/version", found), Status::kOk);
  EXPECT_FALSE(found.folder);
  EXPECT_FALSE(found.hidden);
  EXPECT_FALSE(found.system);
  EXPECT_TRUE(found.read_only);
}

// ---------------------------------------------------------------- long paths

// A program folder far beyond the 127 characters a Windows path buffer
// holds: the data folder is made and used there like anywhere else.
TEST_F(PosixFileSystemTest, ProgramFolderWithALongPath) {
  fs::path deep = folder_.root();
  for (int level = 0; level < 6; ++level) {
    deep /= std::string(50, static_cast<char>('a' + level));
  }
  fs::create_directories(deep);
  const std::string exe = deep.string() + "/remove-sample-data";
  ASSERT_GT(exe.size(), 300U);

  crustora::test::ProgramFolderFileSystem shop(fs_, exe);
  store::DataFiles files(shop);
  files.ResolveFolders();
  EXPECT_EQ(files.DataFolder(), deep.string() + "/DATA/");
  EXPECT_EQ(files.ControlFolder(), deep.string() + "/CONTROL/");
  EXPECT_TRUE(fs::is_directory(deep / "DATA"));
  EXPECT_TRUE(fs::is_directory(deep / "CONTROL"));

  ASSERT_EQ(files.OpenDataFile("Crustora.CFG"), 21);
  const std::vector<std::uint8_t> record(2048, 0x5A);
  EXPECT_EQ(files.WriteRecord(21, 1, record), store::Status::kOk);
  files.CloseDataFile(21);
  EXPECT_EQ(files.DataFileExists("crustora.cfg"), store::kTrue16);
  EXPECT_EQ(fs::file_size(deep / "DATA" / "Crustora.CFG"), 2048U);
  EXPECT_EQ(files.DeleteDataFile("Crustora.CFG"), store::Status::kOk);
  EXPECT_FALSE(fs::exists(deep / "DATA" / "Crustora.CFG"));
}

// A path longer than the system takes is a path that cannot be found.
TEST_F(PosixFileSystemTest, PathLongerThanTheSystemTakes) {
  std::string path = folder_.root().string();
  while (path.size() < 5000) {
    path += "/" + std::string(200, 'x');
  }
  path += "/Crustora.CFG";
  EXPECT_EQ(fs_.Exist(path), 0);
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.OpenFile(path, OpenMode::kOpenAlways, file), Status::kPathNotFound);
  EntryAttributes found;
  EXPECT_EQ(fs_.FindEntry(path, found), Status::kPathNotFound);
  EXPECT_EQ(fs_.DeleteFile(path), Status::kPathNotFound);
  EXPECT_EQ(fs_.CreateFolder(path + "/"), Status::kPathNotFound);
}

}  // namespace
}  // namespace crustora::platform::posix
