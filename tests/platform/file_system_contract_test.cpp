// What every file system behind the seam does, the same on each platform: the
// layer of the build (POSIX natively, Win32 under Wine) on real files in a
// temporary folder. Paths are spelled as the core spells them, with the
// platform's separator; what one layer does alone is tested beside it. The
// file systems the tests stand in with keep the same contract: each case runs
// on the native one, on the one that answers for a program folder and on the
// fault-injecting one with no fault armed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native.h"
#include "platform/platform.h"
#include "platform/status.h"
#include "support/attributes.h"
#include "support/cannot_run.h"
#include "support/fault_injection.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/program_folder.h"
#include "support/read_whole.h"
#include "support/system_boxes.h"
#include "support/temporary_folder.h"

namespace crustora::platform {
namespace {

namespace fs = std::filesystem;
using test::Listing;
using test::ReadText;
using test::ReadWhole;
using test::WriteText;

constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

enum class Stand { kNative, kProgramFolder, kFaultInjecting };

class FileSystemContractTest : public ::testing::TestWithParam<Stand> {
 protected:
  // The path of an entry in the temporary folder as the core spells it;
  // `relative` is written with '/'.
  std::string At(std::string_view relative) const {
    std::string rest(relative);
    std::replace(rest.begin(), rest.end(), '/', kSeparator);
    return test::CorePathOf(folder_.path()) + kSeparator + rest;
  }
  // The same entry on disk, for laying out and looking.
  fs::path On(std::string_view relative) const { return folder_.path() / fs::path(relative); }

  std::unique_ptr<File> Open(std::string_view relative, OpenMode mode = OpenMode::kOpenAlways) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.OpenFile(At(relative), mode, file), Status::kOk) << relative;
    return file;
  }

  FileSystem& Chosen() {
    switch (GetParam()) {
      case Stand::kNative:
        break;
      case Stand::kProgramFolder:
        return program_folder_;
      case Stand::kFaultInjecting:
        return injecting_;
    }
    return *native_;
  }

  test::TemporaryFolder folder_;
  std::unique_ptr<FileSystem> native_ = NewNativeFileSystem();
  test::ProgramFolderFileSystem program_folder_{*native_, At("RemoveSampleData.exe")};
  test::FaultInjectingFileSystem injecting_{*native_};
  FileSystem& fs_ = Chosen();
};

INSTANTIATE_TEST_SUITE_P(EveryFileSystem, FileSystemContractTest,
                         ::testing::Values(Stand::kNative, Stand::kProgramFolder,
                                           Stand::kFaultInjecting),
                         [](const ::testing::TestParamInfo<Stand>& stand) {
                           switch (stand.param) {
                             case Stand::kNative:
                               break;
                             case Stand::kProgramFolder:
                               return "ProgramFolder";
                             case Stand::kFaultInjecting:
                               return "FaultInjecting";
                           }
                           return "Native";
                         });

// ---------------------------------------------------------------- Exist and CreateFolder

TEST_P(FileSystemContractTest, ExistAnswersForAFolderFollowedByNulByTheFolder) {
  fs::create_directory(On("DATA"));
  WriteText(On("Shop.TXT"), "x");
  struct Case {
    std::string_view path;
    bool exists;
  };
  for (const Case& c : {
           Case{"DATA/NUL", true},
           Case{"DATA/nul", true},
           Case{"DATA/Nul", true},
           Case{"data/NUL", true},
           Case{"NUL", true},  // the temporary folder itself
           Case{"MISSING/NUL", false},
           Case{"Shop.TXT/NUL", false},  // a file is not a folder
           Case{"Shop.TXT", true},
           Case{"SHOP.txt", true},
           Case{"Shop.TX", false},
           Case{"Missing.DAT", false},
           Case{"DATA", true},
           Case{"DATA/", true},
           Case{"MISSING/", false},
       }) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(fs_.Exist(At(c.path)), c.exists ? -1 : 0);
  }
}

TEST_P(FileSystemContractTest, CreateFolderMakesOneLevel) {
  WriteText(On("Shop.TXT"), "x");
  fs::create_directory(On("DATA"));
  struct Case {
    std::string_view path;
    Status status;
  };
  for (const Case& c : {
           Case{"CONTROL/", Status::kOk},
           Case{"OTHER", Status::kOk},
           Case{"DATA/", Status::kOther},  // already there
           Case{"data/", Status::kOther},  // already there, in another letter case
           Case{"Shop.TXT/", Status::kOther},
           Case{"MISSING/DATA/", Status::kPathNotFound},
           Case{"Shop.TXT/DATA/", Status::kPathNotFound},
       }) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(fs_.CreateFolder(At(c.path)), c.status);
  }
  EXPECT_EQ(Listing(folder_.path()),
            (std::vector<std::string>{"CONTROL", "DATA", "OTHER", "Shop.TXT"}));
  EXPECT_TRUE(fs::is_directory(On("CONTROL")));
  EXPECT_TRUE(fs::is_directory(On("OTHER")));
}

// ---------------------------------------------------------------- opening

TEST_P(FileSystemContractTest, OpenFindsTheFileInAnyLetterCase) {
  WriteText(On("Crustora.CFG"), "config");
  for (const OpenMode mode : {OpenMode::kOpenExisting, OpenMode::kOpenAlways}) {
    std::unique_ptr<File> file = Open("CRUSTORA.CFG", mode);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadWhole(*file).substr(0, 6), "config");
    std::size_t written = 0;
    EXPECT_EQ(file->WriteAt(6, Bytes("!"), written), Status::kOk);
    EXPECT_EQ(file->Close(), Status::kOk);
  }
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"Crustora.CFG"});
  EXPECT_EQ(ReadText(On("Crustora.CFG")), "config!");
}

TEST_P(FileSystemContractTest, OpenAlwaysCreatesAnEmptyFileOfTheNameGivenAndNeverTruncates) {
  std::unique_ptr<File> file = Open("CrusCust.DAT");
  ASSERT_NE(file, nullptr);
  std::uint64_t size = 99;
  EXPECT_EQ(file->Size(size), Status::kOk);
  EXPECT_EQ(size, 0U);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(0, Bytes("record"), written), Status::kOk);
  EXPECT_EQ(written, 6U);
  EXPECT_EQ(file->Close(), Status::kOk);
  EXPECT_EQ(Listing(folder_.path()), std::vector<std::string>{"CrusCust.DAT"});

  for (const OpenMode mode : {OpenMode::kOpenAlways, OpenMode::kOpenExisting}) {
    file = Open("CrusCust.DAT", mode);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadWhole(*file), "record");
    EXPECT_EQ(file->Close(), Status::kOk);
  }
  EXPECT_EQ(ReadText(On("CrusCust.DAT")), "record");
}

TEST_P(FileSystemContractTest, FailedOpensGiveTheirStatusAndCreateNothing) {
  fs::create_directory(On("Folder.DAT"));
  WriteText(On("Shop.TXT"), "x");
  struct Case {
    std::string path;
    OpenMode mode;
    Status status;
  };
  for (const Case& c : {
           Case{At("Missing.DAT"), OpenMode::kOpenExisting, Status::kFileNotFound},
           Case{At("MISSING/Crustora.CFG"), OpenMode::kOpenExisting, Status::kPathNotFound},
           Case{At("MISSING/Crustora.CFG"), OpenMode::kOpenAlways, Status::kPathNotFound},
           Case{At("Shop.TXT/Crustora.CFG"), OpenMode::kOpenAlways, Status::kPathNotFound},
           Case{At("Folder.DAT"), OpenMode::kOpenAlways, Status::kPermissionDenied},
           Case{At("Folder.DAT"), OpenMode::kOpenExisting, Status::kPermissionDenied},
           Case{At("FOLDER.dat"), OpenMode::kOpenAlways, Status::kPermissionDenied},
           Case{"", OpenMode::kOpenAlways, Status::kBadFileName},
       }) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.OpenFile(c.path, c.mode, file), c.status);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(Listing(folder_.path()), (std::vector<std::string>{"Folder.DAT", "Shop.TXT"}));
}

// Read-only is the attribute as the platform keeps it: the file is neither
// opened (there is no fallback to reading alone) nor deleted, and a search
// shows it.
TEST_P(FileSystemContractTest, AReadOnlyFileIsNeitherOpenedNorDeleted) {
  WriteText(On("Crustora.CFG"), "config");
  ASSERT_TRUE(test::SetReadOnly(On("Crustora.CFG"), true));
  for (const OpenMode mode : {OpenMode::kOpenAlways, OpenMode::kOpenExisting}) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.OpenFile(At("crustora.cfg"), mode, file), Status::kPermissionDenied);
    EXPECT_EQ(file, nullptr);
  }
  EXPECT_EQ(fs_.DeleteFile(At("CRUSTORA.CFG")), Status::kPermissionDenied);
  EXPECT_EQ(ReadText(On("Crustora.CFG")), "config");
  // The refusal leaves the attribute as it was.
  EntryAttributes found;
  ASSERT_EQ(fs_.FindEntry(At("Crustora.CFG"), found), Status::kOk);
  EXPECT_TRUE(found.read_only);
  EXPECT_FALSE(found.folder);

  ASSERT_TRUE(test::SetReadOnly(On("Crustora.CFG"), false));
  EXPECT_NE(Open("Crustora.CFG"), nullptr);
}

// ---------------------------------------------------------------- the open file

TEST_P(FileSystemContractTest, ReadsStopAtTheEndAndWritesGrowTheFile) {
  WriteText(On("Data.BIN"), "0123456789");
  std::unique_ptr<File> file = Open("Data.BIN", OpenMode::kOpenExisting);
  ASSERT_NE(file, nullptr);

  struct Case {
    std::uint64_t offset;
    std::string_view seen;  // the rest of the buffer stays as it was
  };
  for (const Case& c :
       {Case{0, "0123456789"}, Case{4, "456789"}, Case{9, "9"}, Case{10, ""}, Case{1000, ""}}) {
    SCOPED_TRACE(c.offset);
    std::vector<std::uint8_t> buffer(16, '.');
    std::size_t read = 99;
    EXPECT_EQ(file->ReadAt(c.offset, buffer, read), Status::kOk);
    EXPECT_EQ(read, c.seen.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()),
              std::string(c.seen) + std::string(16 - c.seen.size(), '.'));
  }

  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(12, Bytes("AB"), written), Status::kOk);
  EXPECT_EQ(written, 2U);
  EXPECT_EQ(file->WriteAt(1, Bytes("xy"), written), Status::kOk);
  EXPECT_EQ(written, 2U);
  std::uint64_t size = 0;
  EXPECT_EQ(file->Size(size), Status::kOk);
  EXPECT_EQ(size, 14U);
  // Every write reached the file at once, with zeros in the gap.
  EXPECT_EQ(ReadText(On("Data.BIN")), std::string("0xy3456789\0\0AB", 14));
}

TEST_P(FileSystemContractTest, ReadsAndWritesAtOffsetsBeyondFourGibibytes) {
  WriteText(On("Big.DAT"), "");
  ASSERT_TRUE(test::MakeSparse(On("Big.DAT")));
  std::unique_ptr<File> file = Open("Big.DAT");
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

TEST_P(FileSystemContractTest, OffsetsBeyondWhatTheSystemReachesFail) {
  std::unique_ptr<File> file = Open("Data.BIN");
  ASSERT_NE(file, nullptr);
  std::vector<std::uint8_t> buffer(16, 1);
  std::size_t count = 99;
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max() - 8;
  EXPECT_NE(file->WriteAt(kHuge, buffer, count), Status::kOk);
  EXPECT_EQ(count, 0U);
  count = 99;
  EXPECT_NE(file->ReadAt(kHuge, buffer, count), Status::kOk);
  EXPECT_EQ(count, 0U);
  std::uint64_t size = 99;
  EXPECT_EQ(file->Size(size), Status::kOk);
  EXPECT_EQ(size, 0U);
}

TEST_P(FileSystemContractTest, AClosedFileRefusesEveryCall) {
  WriteText(On("Data.BIN"), "0123456789");
  std::unique_ptr<File> file = Open("Data.BIN", OpenMode::kOpenExisting);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Close(), Status::kOk);

  std::array<std::uint8_t, 4> buffer{};
  std::size_t count = 99;
  std::uint64_t size = 99;
  EXPECT_EQ(file->ReadAt(0, buffer, count), Status::kClosed);
  EXPECT_EQ(count, 0U);
  count = 99;
  EXPECT_EQ(file->WriteAt(0, buffer, count), Status::kClosed);
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(file->Size(size), Status::kClosed);
  EXPECT_EQ(size, 0U);
  EXPECT_EQ(file->Close(), Status::kClosed);
  EXPECT_EQ(ReadText(On("Data.BIN")), "0123456789");
  // The file really was let go: nothing holds it any more.
  EXPECT_EQ(fs_.DeleteFile(At("Data.BIN")), Status::kOk);
  EXPECT_FALSE(fs::exists(On("Data.BIN")));
}

// ---------------------------------------------------------------- the rule for names

// The one rule for names (platform/file_name.h): a file name that holds a
// wildcard, or a path with no file name at all, is refused by every
// operation, which then touches nothing: a search never reports another
// entry, and no file of that name is made, deleted or renamed.
TEST_P(FileSystemContractTest, AFileNameWithAWildcardOrNoneIsRefusedByEveryOperation) {
  WriteText(On("Crustora.CFG"), "x");
  const std::vector<std::string> kBefore = Listing(folder_.path());
  for (const std::string& path :
       {std::string(), At("Crustora.CF?"), At("*.CFG"), At("*"), At("Crus*")}) {
    SCOPED_TRACE(path);
    std::unique_ptr<File> file;
    for (const OpenMode mode :
         {OpenMode::kOpenAlways, OpenMode::kOpenExisting, OpenMode::kCreateNew}) {
      EXPECT_EQ(fs_.OpenFile(path, mode, file), Status::kBadFileName);
      EXPECT_EQ(file, nullptr);
    }
    EntryAttributes found;
    EXPECT_EQ(fs_.FindEntry(path, found), Status::kBadFileName);
    EXPECT_EQ(fs_.DeleteFile(path), Status::kBadFileName);
    EXPECT_EQ(fs_.RenameNoReplace(At("Crustora.CFG"), path), Status::kBadFileName);
    EXPECT_EQ(fs_.RenameNoReplace(path, At("Other.CFG")), Status::kBadFileName);
    if (!path.empty()) {
      EXPECT_EQ(fs_.Exist(path), 0);
    }
    EXPECT_EQ(Listing(folder_.path()), kBefore);
  }
}

// ---------------------------------------------------------------- search and deletion

TEST_P(FileSystemContractTest, FindEntryReportsTheKindOrWhyNot) {
  fs::create_directory(On("Folder.DAT"));
  WriteText(On("CRUSCUST.DAT"), "x");
  struct Case {
    std::string path;
    Status status;
    bool folder;
  };
  for (const Case& c : {
           Case{At("CRUSCUST.DAT"), Status::kOk, false},
           Case{At("CrusCust.DAT"), Status::kOk, false},
           Case{At("folder.dat"), Status::kOk, true},
           Case{At("CrusItem.DAT"), Status::kFileNotFound, false},
           Case{At("MISSING/CrusCust.DAT"), Status::kPathNotFound, false},
           Case{"", Status::kBadFileName, false},
       }) {
    SCOPED_TRACE(c.path);
    EntryAttributes found{true, true, true, true};
    const Status status = fs_.FindEntry(c.path, found);
    EXPECT_EQ(status, c.status);
    if (Ok(status)) {
      EXPECT_EQ(found.folder, c.folder);
      EXPECT_FALSE(found.hidden);
      EXPECT_FALSE(found.system);
      EXPECT_FALSE(found.read_only);
    }
  }
}

// What a failed call was given holds nothing afterwards: no file that a
// caller could take for the one it asked for, no attribute of another entry.
TEST_P(FileSystemContractTest, AFailedCallLeavesNoFileAndNoAttributes) {
  WriteText(On("Shop.TXT"), "x");
  struct Case {
    std::string_view path;
    Status status;
  };
  for (const Case& c : {Case{"Missing.DAT", Status::kFileNotFound},
                        Case{"MISSING/Crustora.CFG", Status::kPathNotFound}}) {
    SCOPED_TRACE(std::string(c.path));
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.OpenFile(At("Shop.TXT"), OpenMode::kOpenExisting, file), Status::kOk);
    EXPECT_EQ(fs_.OpenFile(At(c.path), OpenMode::kOpenExisting, file), c.status);
    EXPECT_EQ(file, nullptr);
    EntryAttributes found{.folder = true, .hidden = true, .system = true, .read_only = true};
    EXPECT_EQ(fs_.FindEntry(At(c.path), found), c.status);
    EXPECT_FALSE(found.folder || found.hidden || found.system || found.read_only);
  }
}

// A search through a file finds no folder there: it is neither found nor
// "not in that folder" (kFileNotFound), which the start-up check would take
// for a store that lacks the file, but kPathNotFound, each system's own
// answer passed on as it is (POSIX: ENOTDIR; Windows: ERROR_PATH_NOT_FOUND,
// as for an open through a file).
TEST_P(FileSystemContractTest, FindEntryThroughAFileFindsNoFolder) {
  WriteText(On("CRUSCUST.DAT"), "x");
  EntryAttributes found;
  EXPECT_EQ(fs_.FindEntry(At("CRUSCUST.DAT/CrusCust.DAT"), found), Status::kPathNotFound);
}

TEST_P(FileSystemContractTest, FindEntryReportsHiddenAndSystem) {
  if (const std::string why = test::CannotHideIn(folder_.path()); !why.empty()) {
    CRUSTORA_CANNOT_RUN(why);
  }
  struct Case {
    std::string_view name;
    EntryAttributes set;
  };
  const std::vector<Case> cases{
      {"Plain.DAT", {}},
      {"Hidden.DAT", {.hidden = true}},
      {"System.DAT", {.system = true}},
      {"Both.DAT", {.hidden = true, .system = true}},
      {"HiddenReadOnly.DAT", {.hidden = true, .read_only = true}},
      {"Folder.DAT", {.folder = true, .hidden = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    if (c.set.folder) {
      ASSERT_TRUE(fs::create_directory(On(c.name)));
    } else {
      WriteText(On(c.name), "x");
    }
    // Read-only last: Wine cannot add hidden or system to a read-only file.
    if (c.set.hidden) {
      ASSERT_TRUE(test::SetHidden(On(c.name), true));
    }
    if (c.set.system) {
      ASSERT_TRUE(test::SetSystem(On(c.name), true));
    }
    if (c.set.read_only) {
      ASSERT_TRUE(test::SetReadOnly(On(c.name), true));
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EntryAttributes found;
    ASSERT_EQ(fs_.FindEntry(At(c.name), found), Status::kOk);
    EXPECT_EQ(found.folder, c.set.folder);
    EXPECT_EQ(found.hidden, c.set.hidden);
    EXPECT_EQ(found.system, c.set.system);
    EXPECT_EQ(found.read_only, c.set.read_only);
  }
}

TEST_P(FileSystemContractTest, DeleteRemovesOneFileInAnyLetterCaseOrSaysWhyNot) {
  WriteText(On("CRUSCUST.DAT"), "x");
  WriteText(On("Other.DAT"), "x");
  fs::create_directory(On("Folder.DAT"));
  struct Case {
    std::string path;
    Status status;
  };
  for (const Case& c : {
           Case{At("CrusCust.DAT"), Status::kOk},
           Case{At("CrusCust.DAT"), Status::kFileNotFound},
           Case{At("Folder.DAT"), Status::kPermissionDenied},
           Case{At("FOLDER.DAT"), Status::kPermissionDenied},
           Case{At("MISSING/Other.DAT"), Status::kPathNotFound},
           Case{"", Status::kBadFileName},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(fs_.DeleteFile(c.path), c.status);
  }
  EXPECT_EQ(Listing(folder_.path()), (std::vector<std::string>{"Folder.DAT", "Other.DAT"}));
}

// What the suite leaves in place, a hidden or system file, the platform
// refuses to delete, deciding on the file itself: the system's own deletion
// would remove it.
TEST_P(FileSystemContractTest, DeleteLeavesHiddenAndSystemFilesInPlace) {
  if (const std::string why = test::CannotHideIn(folder_.path()); !why.empty()) {
    CRUSTORA_CANNOT_RUN(why);
  }
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "system");
    WriteText(On("Kept.DAT"), "x");
    ASSERT_TRUE(hidden ? test::SetHidden(On("Kept.DAT"), true)
                       : test::SetSystem(On("Kept.DAT"), true));
    EXPECT_EQ(fs_.DeleteFile(At("Kept.DAT")), Status::kPermissionDenied);
    EXPECT_EQ(ReadText(On("Kept.DAT")), "x");
    ASSERT_TRUE(hidden ? test::SetHidden(On("Kept.DAT"), false)
                       : test::SetSystem(On("Kept.DAT"), false));
  }
}

// ---------------------------------------------------------------- a new file, named whole

// A new file is made only where no entry has the name, in any letter case:
// the file of another program is never opened in its place.
TEST_P(FileSystemContractTest, CreateNewMakesAnEmptyFileOnlyWhereTheNameIsFree) {
  WriteText(On("Crustora.CFG"), "config");
  fs::create_directory(On("Folder.DAT"));
  struct Case {
    std::string_view path;
    Status status;
  };
  for (const Case& c : {
           Case{"Crustora.CFG", Status::kFileExists},
           Case{"CRUSTORA.cfg", Status::kFileExists},
           Case{"folder.dat", Status::kFileExists},
           Case{"MISSING/Crustora.CFG.new00", Status::kPathNotFound},
       }) {
    SCOPED_TRACE(std::string(c.path));
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.OpenFile(At(c.path), OpenMode::kCreateNew, file), c.status);
    EXPECT_EQ(file, nullptr);
  }
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.OpenFile(At("Crustora.CFG.new00"), OpenMode::kCreateNew, file), Status::kOk);
  std::size_t written = 0;
  EXPECT_EQ(file->WriteAt(0, Bytes("record"), written), Status::kOk);
  EXPECT_EQ(file->Flush(), Status::kOk);
  EXPECT_EQ(file->Close(), Status::kOk);
  EXPECT_EQ(file->Flush(), Status::kClosed);
  EXPECT_EQ(ReadText(On("Crustora.CFG")), "config");
  EXPECT_EQ(ReadText(On("Crustora.CFG.new00")), "record");
  EXPECT_EQ(Listing(folder_.path()),
            (std::vector<std::string>{"Crustora.CFG", "Crustora.CFG.new00", "Folder.DAT"}));
}

// The name is given only while it is free; a name that is taken, in any
// letter case, leaves both files as they were.
TEST_P(FileSystemContractTest, RenameNoReplaceNamesAFileOnlyWhileTheNameIsFree) {
  // Laid out before the layer's first look at the folder: what appears
  // after it, behind its back, a run need not see.
  WriteText(On("Crustora.CFG.new00"), "new record");
  WriteText(On("Crustora.CFG.new01"), "second record");
  fs::create_directory(On("Folder.DAT"));
  EXPECT_EQ(fs_.RenameNoReplace(At("Crustora.CFG.new00"), At("Crustora.CFG")), Status::kOk);
  EXPECT_EQ(Listing(folder_.path()),
            (std::vector<std::string>{"Crustora.CFG", "Crustora.CFG.new01", "Folder.DAT"}));
  EXPECT_EQ(ReadText(On("Crustora.CFG")), "new record");

  struct Case {
    std::string_view from;
    std::string_view to;
    Status status;
  };
  for (const Case& c : {
           Case{"Crustora.CFG.new01", "Crustora.CFG", Status::kFileExists},
           Case{"Crustora.CFG.new01", "crustora.cfg", Status::kFileExists},
           Case{"Crustora.CFG.new01", "FOLDER.DAT", Status::kFileExists},
           Case{"Crustora.CFG.new02", "Other.CFG", Status::kFileNotFound},
       }) {
    SCOPED_TRACE(std::string(c.from) + " to " + std::string(c.to));
    EXPECT_EQ(fs_.RenameNoReplace(At(c.from), At(c.to)), c.status);
  }
  EXPECT_EQ(ReadText(On("Crustora.CFG")), "new record");
  EXPECT_EQ(ReadText(On("Crustora.CFG.new01")), "second record");
  EXPECT_EQ(Listing(folder_.path()),
            (std::vector<std::string>{"Crustora.CFG", "Crustora.CFG.new01", "Folder.DAT"}));
}

// The names that begin with the prefix, in any letter case; the folder and
// the prefix are names, and a wildcard in either is refused, never expanded.
TEST_P(FileSystemContractTest, ListNamesGivesTheNamesThatBeginWithThePrefix) {
  for (const std::string_view name : {"Crustora.CFG", "Crustora.CFG.new00", "CRUSTORA.CFG.NEW07",
                                      "Crustora.CFG.newer", "Other.new00"}) {
    WriteText(On(name), "x");
  }
  fs::create_directory(On("DATA"));
  std::vector<std::string> names{"left over"};
  ASSERT_EQ(fs_.ListNames(At(""), "Crustora.CFG.new", names), Status::kOk);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CRUSTORA.CFG.NEW07", "Crustora.CFG.new00",
                                             "Crustora.CFG.newer"}));

  EXPECT_EQ(fs_.ListNames(At("DATA/"), "Crustora.CFG.new", names), Status::kOk);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(fs_.ListNames(At("data/"), "Crustora.CFG.new", names), Status::kOk);
  EXPECT_TRUE(names.empty());

  struct Case {
    std::string folder;
    std::string_view prefix;
    Status status;
  };
  for (const Case& c : {
           Case{At("MISSING/"), "Crustora.CFG.new", Status::kPathNotFound},
           Case{At("*/"), "Crustora.CFG.new", Status::kBadFileName},
           Case{At("D?TA/"), "Crustora.CFG.new", Status::kBadFileName},
           Case{At(""), "*", Status::kBadFileName},
           Case{At(""), "Crustora.CFG.new?", Status::kBadFileName},
       }) {
    SCOPED_TRACE(c.folder + " " + std::string(c.prefix));
    names = {"left over"};
    EXPECT_EQ(fs_.ListNames(c.folder, c.prefix, names), c.status);
    EXPECT_TRUE(names.empty());
  }
}

// Finishing the deletions a run left undone touches nothing else: a shop's
// files whose names look like a deletion's private name (no number in it,
// not a hidden name) stay as they are, and a folder that holds no such name
// is done at once.
TEST_P(FileSystemContractTest, FinishDeletionsLeavesEveryOtherEntryAlone) {
  fs::create_directory(On("DATA"));
  EXPECT_EQ(fs_.FinishDeletions(At("DATA/"), test::kStoreFileNames), Status::kOk);
  EXPECT_EQ(fs_.FinishDeletions(At("data/"), test::kStoreFileNames), Status::kOk);
  EXPECT_TRUE(Listing(On("DATA")).empty());
  fs::remove(On("DATA"));

  // Sorted, as Listing gives them.
  const std::vector<std::string> names{".CrusCust.DAT.1x.removing", ".CrusCust.DAT.removing",
                                       ".notes.txt.1.removing",     "CrusCust.DAT",
                                       "CrusCust.DAT.0.removing",   "Folder.removing"};
  for (const std::string& name : names) {
    if (name != "Folder.removing") WriteText(On(name), name);
  }
  fs::create_directory(On("Folder.removing"));
  EXPECT_EQ(fs_.FinishDeletions(At(""), test::kStoreFileNames), Status::kOk);
  EXPECT_EQ(Listing(folder_.path()), names);
  for (const std::string& name : names) {
    if (name != "Folder.removing") {
      EXPECT_EQ(ReadText(On(name)), name);
    }
  }
}

// A folder's names are put on the disk, found in any letter case as every
// path is; a folder that is not there is a failure, and what is in the
// folder stays as it was.
TEST_P(FileSystemContractTest, FlushFolderPutsAFoldersNamesOnTheDiskAndChangesNothing) {
  fs::create_directory(On("DATA"));
  WriteText(On("DATA/CrusCust.DAT"), "customers");
  EXPECT_EQ(fs_.FlushFolder(At("DATA/")), Status::kOk);
  EXPECT_EQ(fs_.FlushFolder(At("data/")), Status::kOk);
  EXPECT_EQ(fs_.FlushFolder(At("")), Status::kOk);
  EXPECT_EQ(Listing(On("DATA")), std::vector<std::string>{"CrusCust.DAT"});
  EXPECT_EQ(ReadText(On("DATA/CrusCust.DAT")), "customers");
  const Status missing = fs_.FlushFolder(At("CONTROL/"));
  EXPECT_TRUE(missing == Status::kPathNotFound || missing == Status::kFileNotFound)
      << StatusName(missing);
  EXPECT_FALSE(fs::exists(On("CONTROL")));
}

// One run at a time holds a store: another's hold is refused at once while
// the first lives (kInUse, never a wait), and is had once it is let go. The
// lock's file goes with the hold; one left by a run that was killed (an
// empty file) holds nothing, and the next run takes it over. Without a
// folder nothing is made.
TEST_P(FileSystemContractTest, OneRunAtATimeHoldsAStore) {
  fs::create_directory(On("DATA"));
  const std::string lock_file = "DATA/" + std::string(kStoreLockName);
  std::unique_ptr<StoreLock> first;
  std::unique_ptr<StoreLock> second;
  ASSERT_EQ(fs_.LockStore(At("DATA/"), first), Status::kOk);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(fs::exists(On(lock_file)));
  EXPECT_EQ(fs_.LockStore(At("DATA/"), second), Status::kInUse);
  EXPECT_EQ(second, nullptr);
  first.reset();
  EXPECT_TRUE(Listing(On("DATA")).empty());

  WriteText(On(lock_file), "");
  ASSERT_EQ(fs_.LockStore(At("DATA/"), second), Status::kOk);
  second.reset();
  EXPECT_TRUE(Listing(On("DATA")).empty());

  EXPECT_EQ(fs_.LockStore(At("NONE/"), first), Status::kPathNotFound);
  EXPECT_EQ(first, nullptr);
  EXPECT_FALSE(fs::exists(On("NONE")));
}

// The lock's name holds only what a run made, or an empty file of one link a
// former run left: anything else there is no lock of a run. The hold is
// refused with the creation error's status (kPermissionDenied), and the
// entry stays as it was, its bytes and its links whole, when the refused
// run ends.
TEST_P(FileSystemContractTest, ALocksNameHoldingAnythingElseIsLeftAsItWas) {
  const std::string lock_file = "DATA/" + std::string(kStoreLockName);
  struct Case {
    std::string_view kind;
    void (*lay)(const fs::path& lock, const fs::path& outside);
  };
  for (const Case& c : {
           Case{"a file with text",
                [](const fs::path&lock, const fs::path&) { WriteText(lock, "not a lock"); }},
           Case{"a file of 5,000 bytes",
                [](const fs::path&lock, const fs::path&) {
                  WriteText(lock, std::string(5000, '\0'));
                }},
           Case{"a link of an empty file outside the store",
                [](const fs::path&lock, const fs::path&outside) {
                  WriteText(outside, "");
                  fs::create_hard_link(outside, lock);
                }},
           Case{"a link of a file outside the store",
                [](const fs::path&lock, const fs::path&outside) {
                  WriteText(outside, "outside");
                  fs::create_hard_link(outside, lock);
                }},
           Case{"a folder",
                [](const fs::path&lock, const fs::path&) { fs::create_directory(lock); }},
       }) {
    SCOPED_TRACE(std::string(c.kind));
    fs::remove_all(On("DATA"));
    fs::remove_all(On("Outside.TXT"));
    fs::create_directory(On("DATA"));
    c.lay(On(lock_file), On("Outside.TXT"));
    const bool folder = fs::is_directory(On(lock_file));
    const std::string before = folder ? std::string() : ReadText(On(lock_file));
    const auto links = fs::hard_link_count(On(lock_file));
    {
      std::unique_ptr<StoreLock> lock;
      EXPECT_EQ(fs_.LockStore(At("DATA/"), lock), Status::kPermissionDenied);
      EXPECT_EQ(lock, nullptr);
    }
    ASSERT_TRUE(fs::exists(On(lock_file)));
    EXPECT_EQ(fs::is_directory(On(lock_file)), folder);
    EXPECT_EQ(fs::hard_link_count(On(lock_file)), links);
    if (!folder) {
      EXPECT_EQ(ReadText(On(lock_file)), before);
    }
    EXPECT_EQ(Listing(On("DATA")), std::vector<std::string>{std::string(kStoreLockName)});
  }
}

}  // namespace
}  // namespace crustora::platform
