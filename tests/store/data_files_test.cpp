// The data file layer through the real file system of the platform, in a
// throw-away program folder: folders, channels, record offsets, short reads
// and writes, and the rules for read-only, hidden and system files.

#include "store/data_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"
#include "support/attributes.h"
#include "support/cannot_run.h"
#include "support/files.h"
#include "support/print_status.h"
#include "support/program_folder.h"

namespace crustora::store {
namespace {

namespace fs = std::filesystem;
using platform::OpenMode;
using store::Status;

// Bytes that differ at every shifted position, so a read or write at the
// wrong offset never matches by chance.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed = 1) {
  // The generator is seeded afresh on each call, so equal size and seed give equal bytes, and a
  // shorter pattern is the start of a longer one. A test that must tell new bytes from those
  // already in the file passes another seed.
  std::minstd_rand random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) {
    // The shift drops the lowest eight bits of the draw and the cast keeps the next eight.
    byte = static_cast<std::uint8_t>(random() >> 8U);
  }
  return bytes;
}

// Copies `count` bytes from `offset` into a new vector. Nothing checks the range: `offset + count`
// must not exceed the size, or the iterators run past the end.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                std::size_t count) {
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  return {begin, begin + static_cast<std::ptrdiff_t>(count)};
}

// Builds owned strings, so the result compares directly with the name lists read from disk. The
// order given is kept, so the caller writes the names in the order the list has them, and
// `Names({})` stands for an empty folder.
std::vector<std::string> Names(std::initializer_list<std::string_view> names) {
  return {names.begin(), names.end()};
}

class DataFilesTest : public ::testing::Test {
 protected:
  // Tests start with the folders already resolved. A derived fixture that overrides this must call
  // it first, or every open would lack a folder to work in.
  void SetUp() override { files_.ResolveFolders(); }

  // Declared before `files_`, which is built from its file system. Members are destroyed in
  // reverse, so the data file layer goes first and the folder it works in outlives it.
  test::ProgramFolder folder_;
  DataFiles files_{folder_.fs()};
};

// ---------------------------------------------------------------- folders

std::vector<std::string> RootNames(const test::ProgramFolder& folder) {
  // The order of a directory iteration is unspecified, so the names are sorted before they are
  // compared with a fixed list.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.root())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ResolveFoldersTest, FoldersLieBesideTheExecutableEndingInItsSeparator) {
  test::ProgramFolder folder;
  DataFiles files(folder.fs());
  files.ResolveFolders();

  const std::string exe = folder.ExecutablePath();
  // Cuts the program's name off by its length and keeps the separator before it: a path ending in
  // `/RemoveSampleData.exe` loses its last 20 characters and ends in `/`.
  const std::string program =
      exe.substr(0, exe.size() - std::string("RemoveSampleData.exe").size());
  // This has to stop the test on failure, because `back()` on an empty string is undefined.
  ASSERT_FALSE(files.ProgramFolder().empty());
  // The separator is taken from the result, not fixed, so the two folder checks below hold with
  // either kind and also require the same one throughout.
  const char separator = files.ProgramFolder().back();
  EXPECT_TRUE(separator == '/' || separator == '\\');
  EXPECT_EQ(files.ProgramFolder(), program);
  EXPECT_EQ(files.DataFolder(), program + "DATA" + separator);
  EXPECT_EQ(files.ControlFolder(), program + "CONTROL" + separator);
}

// Which of the two folders are there before the folders are resolved. The label becomes part of
// the test's name, so it must be unique and made of letters, digits or underscores.
struct ExistingFolders {
  const char* label;
  bool data;
  bool control;
  friend void PrintTo(const ExistingFolders& value, std::ostream* out) { *out << value.label; }
};

class ResolveFoldersCreationTest : public ::testing::TestWithParam<ExistingFolders> {};

// Missing folders are created; existing ones keep what they hold; nothing
// else appears in the program folder.
TEST_P(ResolveFoldersCreationTest, CreatesOnlyTheMissingFolders) {
  test::ProgramFolder folder;
  const std::vector<std::uint8_t> kept = Pattern(10);
  // Lays the folders the case asks for before the layer under test exists. Each one gets a file
  // with known bytes, which shows later that the folder was kept and not made anew.
  for (const auto& [exists, path] : {std::pair{GetParam().data, folder.data()},
                                     std::pair{GetParam().control, folder.control()}}) {
    if (!exists) {
      continue;
    }
    fs::create_directory(path);
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the folders are resolved.
    std::ofstream(path / "keep.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(kept.data()),
               static_cast<std::streamsize>(kept.size()));
  }

  DataFiles files(folder.fs());
  files.ResolveFolders();

  EXPECT_EQ(RootNames(folder), Names({"CONTROL", "DATA"}));
  EXPECT_TRUE(fs::is_directory(folder.data()));
  EXPECT_TRUE(fs::is_directory(folder.control()));
  EXPECT_EQ(folder.DataNames(), GetParam().data ? Names({"keep.bin"}) : Names({}));
  if (GetParam().data) {
    EXPECT_EQ(folder.ReadData("keep.bin"), kept);
  }
  EXPECT_EQ(fs::exists(folder.control() / "keep.bin"), GetParam().control);
  // Counts the entries of the control folder: one when `keep.bin` was laid there, none when the
  // folder was just created. An extra file would fail here even though the check above passes.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.control()), fs::directory_iterator()),
            GetParam().control ? 1 : 0);
}

// The four cases are all the combinations of the two flags.
INSTANTIATE_TEST_SUITE_P(Folders, ResolveFoldersCreationTest,
                         ::testing::Values(ExistingFolders{"Neither", false, false},
                                           ExistingFolders{"DataOnly", true, false},
                                           ExistingFolders{"ControlOnly", false, true},
                                           ExistingFolders{"Both", true, true}),
                         [](const auto& test) { return std::string(test.param.label); });

// A file where the data folder belongs cannot be replaced by the folder:
// nothing is reported then, and every open in it fails.
TEST(ResolveFoldersTest, FileInPlaceOfTheDataFolderMakesOpensFail) {
  test::ProgramFolder folder;
  std::ofstream(folder.data(), std::ios::binary) << "not a folder";
  DataFiles files(folder.fs());
  files.ResolveFolders();

  EXPECT_TRUE(fs::is_regular_file(folder.data()));
  // Starts as kOk so that the check below passes only if the call stored a failure. Which failure
  // it is stays open here.
  Status status = Status::kOk;
  EXPECT_EQ(files.OpenDataFile(kConfigFile, OpenMode::kOpenAlways, &status), 0);
  EXPECT_NE(status, Status::kOk);
}

// Every entry under `root`, '/'-separated relative to it, sorted.
std::vector<std::string> AllNames(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.push_back(entry.path().lexically_relative(root).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One executable path that yields no program folder. It is `exe` that is printed on failure, while
// `label` names the test.
struct NoFolder {
  const char* label;
  const char* exe;
  // The folders laid in the current folder where the executable's path
  // would lead from it, '/'-separated; empty for none.
  const char* laid;
  friend void PrintTo(const NoFolder& value, std::ostream* out) { *out << value.exe; }
};

class NoProgramFolderTest : public ::testing::TestWithParam<NoFolder> {};

// Without the executable's path, or with one whose folder is found from the
// current folder or drive, there is no program folder: the store is not
// held, nothing is created, and no operation reaches the files of the
// current folder, even where it holds the folders the path names.
TEST_P(NoProgramFolderTest, LeavesTheFoldersUnsetAndEveryOperationFails) {
  test::ProgramFolder folder;
  // Passes on the real file system but reports the case's path as the executable's, so a wrongly
  // accepted path would have real effects on disk.
  test::ProgramFolderFileSystem no_folder(folder.real_fs(), GetParam().exe);
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process. From here until it is put back there must be
  // no ASSERT, since an early return would leave the later tests running in this folder. That is
  // why the results are collected first and checked afterwards.
  fs::current_path(folder.root());
  // A bait: this is the name that the existence test and the deletion below ask for, so a path
  // taken relative to the current folder would find it.
  std::ofstream(folder.root() / "CrusExtr.DAT", std::ios::binary) << "in the current folder";
  const std::string laid = GetParam().laid;
  if (!laid.empty()) {
    // Creates the levels in between as well, which the case with `UNC/server/share/Crustora`
    // needs.
    fs::create_directories(folder.root() / fs::path(laid));
    std::ofstream(folder.root() / fs::path(laid) / "CrusExtr.DAT", std::ios::binary) << "laid";
  }
  // Taken after the baits are laid and before the folders are resolved, and covering every depth,
  // so anything created or deleted by the operations shows as a difference.
  const std::vector<std::string> before = AllNames(folder.root());
  DataFiles files(no_folder);
  files.ResolveFolders();

  Status open_status = Status::kOk;
  const std::int32_t channel = files.OpenDataFile(kConfigFile, OpenMode::kOpenAlways, &open_status);
  const std::int16_t exists = files.DataFileExists(kExtrasFile);
  const Status delete_status = files.DeleteDataFile(kExtrasFile);
  // Listed before the store is let go, so that a lock file wrongly placed would still be seen.
  const std::vector<std::string> after = AllNames(folder.root());
  files.LetGoOfStore();
  fs::current_path(previous);

  EXPECT_EQ(files.ProgramFolder(), "");
  EXPECT_EQ(files.DataFolder(), "");
  EXPECT_EQ(files.ControlFolder(), "");
  EXPECT_EQ(files.StoreLockStatus(), Status::kPathNotFound);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(open_status, Status::kPathNotFound);
  EXPECT_EQ(exists, 0);
  EXPECT_EQ(delete_status, Status::kPathNotFound);
  EXPECT_EQ(after, before);
}

// The drive-relative case has no separator after the colon, so Windows would look for `Shop` from
// the current folder of drive C and not from its root.
INSTANTIATE_TEST_SUITE_P(
    Paths, NoProgramFolderTest,
    ::testing::Values(NoFolder{"Empty", "", ""}, NoFolder{"NameOnly", "RemoveSampleData.exe", ""},
                      NoFolder{"Relative", "Shop/RemoveSampleData.exe", "Shop"},
                      NoFolder{"DriveRelative", "C:Shop\\RemoveSampleData.exe", "Shop"},
                      // As Wine names a program started from a share.
                      NoFolder{"ShareWithoutItsLeadingSeparators",
                               "UNC\\server\\share\\Crustora\\RemoveSampleData.exe",
                               "UNC/server/share/Crustora"}),
    [](const auto& test) { return std::string(test.param.label); });

// ---------------------------------------------------------------- opening

TEST_F(DataFilesTest, OpenExistingOfAMissingFileFailsAndCreatesNothing) {
  Status status = Status::kOk;
  EXPECT_EQ(files_.OpenDataFile(kCustomerFile, OpenMode::kOpenExisting, &status), 0);
  EXPECT_EQ(status, Status::kFileNotFound);
  EXPECT_EQ(folder_.DataNames(), Names({}));
}

TEST_F(DataFilesTest, OpenNeverTruncates) {
  // 3000 bytes are one customer record of 1536 and 1464 bytes of the next. A size rounded to whole
  // records, or a file cut on opening, would show.
  const std::vector<std::uint8_t> stored = Pattern(3000);
  folder_.WriteData(kCustomerFile, stored);
  const std::int32_t channel = files_.OpenDataFile(kCustomerFile);
  ASSERT_EQ(channel, 23);
  EXPECT_EQ(files_.DataFileSize(channel), 3000U);
  files_.CloseDataFile(channel);
  EXPECT_EQ(folder_.ReadData(kCustomerFile), stored);
}

TEST_F(DataFilesTest, AChannelOpensOnceUntilClosed) {
  // The channel number is fixed by the name, so the layer cannot give a second open of the same
  // file another number; it has to refuse.
  const std::int32_t first = files_.OpenDataFile(kCustomerFile);
  ASSERT_EQ(first, 23);
  Status status = Status::kOk;
  EXPECT_EQ(files_.OpenDataFile(kCustomerFile, OpenMode::kOpenAlways, &status), 0);
  EXPECT_EQ(status, Status::kChannelAlreadyOpen);

  // The refused open left the first one working.
  const std::vector<std::uint8_t> record = Pattern(1536);
  EXPECT_EQ(files_.WriteRecord(first, 1, record), Status::kOk);
  files_.CloseDataFile(first);

  // Closing frees the number for the same file again. The status still holds the earlier refusal,
  // so kOk here was stored by this call.
  EXPECT_EQ(files_.OpenDataFile(kCustomerFile, OpenMode::kOpenAlways, &status), 23);
  EXPECT_EQ(status, Status::kOk);
  std::vector<std::uint8_t> read(1536);
  EXPECT_EQ(files_.ReadRecord(23, 1, read), Status::kOk);
  EXPECT_EQ(read, record);
  files_.CloseDataFile(23);
}

// Every name outside the catalogue shares channel 28, so a second one
// cannot be opened (and is not created) while the first is open.
TEST_F(DataFilesTest, TwoNamesOutsideTheCatalogueShareOneChannel) {
  ASSERT_EQ(files_.OpenDataFile("First.TXT"), 28);
  Status status = Status::kOk;
  EXPECT_EQ(files_.OpenDataFile("Second.TXT", OpenMode::kOpenAlways, &status), 0);
  EXPECT_EQ(status, Status::kChannelAlreadyOpen);
  EXPECT_EQ(folder_.DataNames(), Names({"First.TXT"}));

  files_.CloseDataFile(28);
  EXPECT_EQ(files_.OpenDataFile("Second.TXT"), 28);
  files_.CloseDataFile(28);
}

class BadNameTest : public DataFilesTest, public ::testing::WithParamInterface<std::string_view> {};

// A wildcard must never reach the system: on Windows a search or deletion
// would take it for a pattern and match other files.
TEST_P(BadNameTest, IsRefusedByEveryOperationAndTouchesNothing) {
  const std::string_view name = GetParam();
  const std::vector<std::uint8_t> stored = Pattern(64);
  // These two files are what the patterns would hit: `*`, `*.DAT` and `Crus*` match both,
  // `CrusCus?.DAT` and `CrusCust.DAT*` match the customer file.
  folder_.WriteData(kCustomerFile, stored);
  folder_.WriteData("CrusCash.DAT", stored);

  Status status = Status::kOk;
  EXPECT_EQ(files_.OpenDataFile(name, OpenMode::kOpenAlways, &status), 0);
  EXPECT_EQ(status, Status::kBadFileName);
  // The existence test has no status to return, so a refused name gives the same 0 as a missing
  // file.
  EXPECT_EQ(files_.DataFileExists(name), 0);
  EXPECT_EQ(files_.DeleteDataFile(name), Status::kBadFileName);

  EXPECT_EQ(folder_.DataNames(), Names({"CrusCash.DAT", "CrusCust.DAT"}));
  EXPECT_EQ(folder_.ReadData(kCustomerFile), stored);
  EXPECT_EQ(folder_.ReadData("CrusCash.DAT"), stored);
  // The refused open took no channel.
  EXPECT_EQ(files_.OpenDataFile("Other.TXT"), 28);
  files_.CloseDataFile(28);
}

INSTANTIATE_TEST_SUITE_P(Names, BadNameTest,
                         ::testing::Values("", "*", "*.DAT", "Crus*", "CrusCus?.DAT", "?",
                                           "CrusCust.DAT*"));

TEST_F(DataFilesTest, ReadOnlyFileDoesNotOpen) {
  const std::vector<std::uint8_t> stored = Pattern(2048);
  folder_.WriteData(kConfigFile, stored);
  ASSERT_TRUE(test::SetReadOnly(folder_.data() / "Crustora.CFG", true));

  // The mode settles only what happens to a missing file; for one that is there but read-only,
  // both must fail alike and give channel 0.
  for (const OpenMode mode : {OpenMode::kOpenAlways, OpenMode::kOpenExisting}) {
    Status status = Status::kOk;
    EXPECT_EQ(files_.OpenDataFile(kConfigFile, mode, &status), 0);
    EXPECT_EQ(status, Status::kPermissionDenied);
  }
  EXPECT_EQ(folder_.ReadData(kConfigFile), stored);
  // The failed open left the channel free.
  folder_.WriteData("Other.CFG", stored);
  EXPECT_EQ(files_.OpenDataFile("Other.CFG"), 28);
  files_.CloseDataFile(28);
}

TEST_F(DataFilesTest, MissingDataFolderIsPathNotFoundAndIsNotRecreated) {
  // The run lets go of the store first: Windows removes no folder that
  // holds a file open.
  files_.LetGoOfStore();
  EXPECT_FALSE(fs::exists(folder_.data() / platform::kStoreLockName));
  // `fs::remove` deletes a folder only when it is empty, so this also fails if letting go of the
  // store left something behind.
  ASSERT_TRUE(fs::remove(folder_.data()));

  Status status = Status::kOk;
  EXPECT_EQ(files_.OpenDataFile(kConfigFile, OpenMode::kOpenAlways, &status), 0);
  EXPECT_EQ(status, Status::kPathNotFound);
  EXPECT_EQ(files_.DataFileExists(kConfigFile), 0);
  EXPECT_EQ(files_.DeleteDataFile(kConfigFile), Status::kPathNotFound);
  EXPECT_FALSE(fs::exists(folder_.data()));
}

// ---------------------------------------------------------------- records

struct Placement {
  const char* label;
  std::string_view name;
  std::int32_t record;
  std::size_t length;  // of the caller's buffer
  // Records count from 1, so this is (record - 1) times the record length: order record 3 lies at
  // 2 * 4167 = 8334. In byte mode the record length is 1, and record 100 lies at 99.
  std::uint64_t offset;
  friend void PrintTo(const Placement& value, std::ostream* out) { *out << value.label; }
};

class RecordOffsetTest : public DataFilesTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(RecordOffsetTest, ReadTakesTheRecordFromItsOffset) {
  const Placement at = GetParam();
  const auto offset = static_cast<std::size_t>(at.offset);  // these lie well within 4 GiB
  // The 100 bytes after the record keep the read well inside the file, so this test never depends
  // on zero filling.
  const std::vector<std::uint8_t> stored = Pattern(offset + at.length + 100);
  folder_.WriteData(at.name, stored);
  const std::int32_t channel = files_.OpenDataFile(at.name);
  // Channel 0 means the open failed, and the calls below would then only report a channel that is
  // not open.
  ASSERT_NE(channel, 0);
  std::vector<std::uint8_t> record(at.length);
  EXPECT_EQ(files_.ReadRecord(channel, at.record, record), Status::kOk);
  files_.CloseDataFile(channel);
  EXPECT_EQ(record, Slice(stored, offset, at.length));
}

TEST_P(RecordOffsetTest, WritePutsTheRecordAtItsOffset) {
  const Placement at = GetParam();
  // The file does not exist yet; the default mode creates it empty, so what it holds later comes
  // from the one write.
  const std::int32_t channel = files_.OpenDataFile(at.name);
  ASSERT_NE(channel, 0);
  const std::vector<std::uint8_t> record = Pattern(at.length, 7);
  EXPECT_EQ(files_.WriteRecord(channel, at.record, record), Status::kOk);
  // Writing beyond the end extends the file, which then ends exactly where the record does.
  EXPECT_EQ(files_.DataFileSize(channel), at.offset + at.length);
  files_.CloseDataFile(channel);

  // The gap before the record must read as zeros. For record 1 the offset is 0 and there is no
  // gap.
  std::vector<std::uint8_t> expected(static_cast<std::size_t>(at.offset), 0);
  expected.insert(expected.end(), record.begin(), record.end());
  EXPECT_EQ(folder_.ReadData(at.name), expected);
}

// In the catalogue's files the buffer is exactly one record long. The byte mode cases use 6 and
// 300 bytes, which shows that a write there is not cut to the record length of 1.
INSTANTIATE_TEST_SUITE_P(Records, RecordOffsetTest,
                         ::testing::Values(Placement{"Customer3", kCustomerFile, 3, 1536, 3072},
                                           Placement{"Order3", kOrderFile, 3, 4167, 8334},
                                           Placement{"Order1", kOrderFile, 1, 4167, 0},
                                           Placement{"Cash2", kCashFile, 2, 64, 64},
                                           Placement{"Extras10", kExtrasFile, 10, 128, 1152},
                                           Placement{"History2", kHistoryFile, 2, 9856, 9856},
                                           Placement{"ByteMode100", "Notes.TXT", 100, 6, 99},
                                           Placement{"ByteMode1", "Notes.TXT", 1, 300, 0}),
                         [](const auto& test) { return std::string(test.param.label); });

// Record 600000 of the history file lies beyond 4 GiB: the offset must not be
// cut to 32 bits anywhere on the way down.
TEST_F(DataFilesTest, RecordBeyondFourGibibytes) {
  // The offset is 599999 * 9856 = 5913590144. Cut to 32 bits it would become 1618622848, a valid
  // place in the file, so the error would not show as a failed call.
  constexpr std::int32_t kRecord = 600000;
  constexpr std::uint64_t kLength = 9856;
  const std::int32_t channel = files_.OpenDataFile(kHistoryFile);
  ASSERT_EQ(channel, 27);
  const std::vector<std::uint8_t> record = Pattern(kLength, 3);
  // A failure here is not counted against the layer, because a file system may refuse so large a
  // file. The channel is closed before that is reported.
  const Status written = files_.WriteRecord(channel, kRecord, record);
  if (written != Status::kOk) {
    files_.CloseDataFile(channel);
    CRUSTORA_CANNOT_RUN("the file system refuses a file of 5.9 GB: " +
                        std::string(StatusName(written)));
  }
  // `kLength` has 64 bits, so the product is computed in 64 bits although the record number has
  // only 32.
  EXPECT_EQ(files_.DataFileSize(channel), kRecord * kLength);
  std::vector<std::uint8_t> read(kLength);
  EXPECT_EQ(files_.ReadRecord(channel, kRecord, read), Status::kOk);
  EXPECT_EQ(read, record);
  // The record just before was never written. Its zeros show that the write did not begin too
  // early.
  EXPECT_EQ(files_.ReadRecord(channel, kRecord - 1, read), Status::kOk);
  EXPECT_EQ(read, std::vector<std::uint8_t>(kLength, 0));
  files_.CloseDataFile(channel);
  EXPECT_EQ(fs::file_size(folder_.data() / "CrusHist.DAT"), kRecord * kLength);
}

// A read that reaches past the end of the file. `available` is what the file holds of the record:
// for 2000 bytes and record 2 of 1536, the record starts at 1536 and 464 bytes are left.
struct ShortRead {
  const char* label;
  std::string_view name;
  std::size_t file_size;
  std::int32_t record;
  std::size_t length;
  std::size_t available;  // bytes of the file in the record
  friend void PrintTo(const ShortRead& value, std::ostream* out) { *out << value.label; }
};

class ShortReadTest : public DataFilesTest, public ::testing::WithParamInterface<ShortRead> {};

// What lies beyond the end of the file reads as zeros, and that is no
// failure.
TEST_P(ShortReadTest, ZeroFillsBeyondTheEndOfTheFile) {
  const ShortRead read = GetParam();
  const std::vector<std::uint8_t> stored = Pattern(read.file_size);
  folder_.WriteData(read.name, stored);
  const std::int32_t channel = files_.OpenDataFile(read.name);
  ASSERT_NE(channel, 0);
  // Filled with a value other than zero, so that zeros found afterwards must have been put there
  // by the read.
  std::vector<std::uint8_t> buffer(read.length, 0xEE);
  EXPECT_EQ(files_.ReadRecord(channel, read.record, buffer), Status::kOk);
  files_.CloseDataFile(channel);

  std::vector<std::uint8_t> expected(read.length, 0);
  // Uses the buffer's length as the record length, so each case must pass a buffer of one full
  // record.
  const std::size_t start = (static_cast<std::size_t>(read.record) - 1) * read.length;
  // The start may lie past the end: record 3 of 128 bytes starts at 256 in a file of 100. Clamping
  // it to the size keeps the iterator valid, and the count is 0 then.
  std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(std::min(start, stored.size())),
              read.available, expected.begin());
  EXPECT_EQ(buffer, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ShortReadTest,
    ::testing::Values(ShortRead{"ConfigOf1000Bytes", kConfigFile, 1000, 1, 2048, 1000},
                      ShortRead{"EmptyFile", kConfigFile, 0, 1, 2048, 0},
                      ShortRead{"PartlyBeyondTheEnd", kCustomerFile, 2000, 2, 1536, 464},
                      ShortRead{"WhollyBeyondTheEnd", kExtrasFile, 100, 3, 128, 0}),
    [](const auto& test) { return std::string(test.param.label); });

// In record mode at most one record is written, whatever the buffer holds;
// a shorter buffer writes just itself.
TEST_F(DataFilesTest, RecordModeWritesAtMostOneRecord) {
  // Sixteen times the record length of 128. Only the first 128 bytes may go to record 2, which
  // leaves a file of 128 + 128 = 256 bytes.
  const std::vector<std::uint8_t> buffer = Pattern(2048);
  ASSERT_EQ(files_.OpenDataFile(kExtrasFile), 22);
  EXPECT_EQ(files_.WriteRecord(22, 2, buffer), Status::kOk);
  EXPECT_EQ(files_.DataFileSize(22), 256U);
  files_.CloseDataFile(22);
  std::vector<std::uint8_t> expected(128, 0);
  expected.insert(expected.end(), buffer.begin(), buffer.begin() + 128);
  EXPECT_EQ(folder_.ReadData(kExtrasFile), expected);

  const std::vector<std::uint8_t> small = Pattern(10, 5);
  ASSERT_EQ(files_.OpenDataFile(kCustomerFile), 23);
  EXPECT_EQ(files_.WriteRecord(23, 2, small), Status::kOk);
  // One record of 1536 bytes before it and the 10 bytes written: a short buffer is not padded to a
  // full record.
  EXPECT_EQ(files_.DataFileSize(23), 1546U);
  files_.CloseDataFile(23);
  EXPECT_EQ(Slice(folder_.ReadData(kCustomerFile), 1536, 10), small);
}

// Nothing is cached: a write is in the file as soon as the call returns,
// and a change made by another program is read at once.
TEST_F(DataFilesTest, WritesAndReadsGoStraightToTheFile) {
  folder_.WriteData(kCashFile, std::vector<std::uint8_t>(128, 0));
  ASSERT_EQ(files_.OpenDataFile(kCashFile), 26);
  const std::vector<std::uint8_t> record = Pattern(64);
  EXPECT_EQ(files_.WriteRecord(26, 2, record), Status::kOk);
  // Read from disk while the channel is still open, since closing it could hide a write that had
  // been held back.
  EXPECT_EQ(Slice(folder_.ReadData(kCashFile), 64, 64), record);

  std::vector<std::uint8_t> read(64);
  // The bytes are not checked. This read gives a cache, if there were one, the chance to keep the
  // old record, which the second read would then return.
  EXPECT_EQ(files_.ReadRecord(26, 1, read), Status::kOk);
  const std::vector<std::uint8_t> changed = Pattern(64, 9);
  {
    // Opening for both input and output keeps the file's contents; output alone would empty it.
    // The write goes to the start, which is record 1, and the end of the block closes the stream,
    // so the change is on disk before the next read.
    std::fstream other(folder_.data() / "CrusCash.DAT",
                       std::ios::binary | std::ios::in | std::ios::out);
    other.write(reinterpret_cast<const char*>(changed.data()), 64);
  }
  EXPECT_EQ(files_.ReadRecord(26, 1, read), Status::kOk);
  EXPECT_EQ(read, changed);
  files_.CloseDataFile(26);
}

class BadRecordNumberTest : public DataFilesTest,
                            public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(BadRecordNumberTest, FailsAndTouchesNeitherBufferNorFile) {
  // Two whole records of 128 bytes, so the buffer, the channel and the file are in order and the
  // record number alone causes the failure.
  const std::vector<std::uint8_t> stored = Pattern(256);
  folder_.WriteData(kExtrasFile, stored);
  ASSERT_EQ(files_.OpenDataFile(kExtrasFile), 22);
  std::vector<std::uint8_t> buffer(128, 0xEE);
  EXPECT_EQ(files_.ReadRecord(22, GetParam(), buffer), Status::kBadRecordNumber);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(128, 0xEE));
  EXPECT_EQ(files_.WriteRecord(22, GetParam(), buffer), Status::kBadRecordNumber);
  files_.CloseDataFile(22);
  EXPECT_EQ(folder_.ReadData(kExtrasFile), stored);
}

// The smallest value matters because subtracting 1 from it overflows 32 bits, so the number has to
// be refused before an offset is computed from it.
INSTANTIATE_TEST_SUITE_P(Records, BadRecordNumberTest,
                         ::testing::Values(0, -1, std::numeric_limits<std::int32_t>::min()));

class ClosedChannelTest : public DataFilesTest,
                          public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(ClosedChannelTest, ReadWriteAndSizeFail) {
  // Channel 23 was open once and is closed again; the others never were.
  ASSERT_EQ(files_.OpenDataFile(kCustomerFile), 23);
  files_.CloseDataFile(23);

  std::vector<std::uint8_t> buffer(16, 0xEE);
  EXPECT_EQ(files_.ReadRecord(GetParam(), 1, buffer), Status::kChannelNotOpen);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 0xEE));
  EXPECT_EQ(files_.WriteRecord(GetParam(), 1, buffer), Status::kChannelNotOpen);
  Status status = Status::kOk;
  EXPECT_EQ(files_.DataFileSize(GetParam(), &status), 0U);
  EXPECT_EQ(status, Status::kChannelNotOpen);
  EXPECT_EQ(folder_.DataNames(), Names({"CrusCust.DAT"}));
  EXPECT_EQ(folder_.ReadData(kCustomerFile), std::vector<std::uint8_t>{});
}

// Channels 21 and 28 belong to the catalogue but were not opened, 20 and 29 lie just outside its
// range, and 0 is what a failed open returns, so passing it on must fail cleanly.
INSTANTIATE_TEST_SUITE_P(Channels, ClosedChannelTest, ::testing::Values(23, 21, 28, 0, 20, 29, -1));

TEST_F(DataFilesTest, ClosingAChannelThatIsNotOpenDoesNothing) {
  ASSERT_EQ(files_.OpenDataFile(kCustomerFile), 23);
  for (const std::int32_t channel : {21, 24, 28, 0, -1, 99}) {
    files_.CloseDataFile(channel);
  }
  // The write proves that none of these closes touched channel 23.
  const std::vector<std::uint8_t> record = Pattern(1536);
  EXPECT_EQ(files_.WriteRecord(23, 1, record), Status::kOk);
  files_.CloseDataFile(23);
  // The second close of the same channel must do nothing, just like the close of one that was
  // never opened.
  files_.CloseDataFile(23);
  EXPECT_EQ(folder_.ReadData(kCustomerFile), record);
}

// ---------------------------------------------------------------- existence and deletion

enum class Kind {
  kMissing,
  kNormal,
  kReadOnly,
  kHidden,
  kSystem,
  kHiddenSystem,
  kHiddenReadOnly,
  // A folder that bears the data file's name.
  kFolder
};

// What one kind of entry must give: the answer of the existence test, the status of the deletion,
// and whether the entry is there afterwards. `stays` is false for a missing entry too, as there is
// nothing to keep.
struct EntryCase {
  const char* label;
  Kind kind;
  std::int16_t exists;
  Status deleted;
  bool stays;
  friend void PrintTo(const EntryCase& value, std::ostream* out) { *out << value.label; }
};

class EntryTest : public DataFilesTest, public ::testing::WithParamInterface<EntryCase> {
 protected:
  // A hidden or system entry is tested only where the platform keeps those
  // attributes, and says so when it does not.
  void SetUp() override {
    // Comes first because it resolves the folders, and the check below looks at the data folder
    // itself.
    DataFilesTest::SetUp();
    const Kind kind = GetParam().kind;
    if (kind == Kind::kHidden || kind == Kind::kSystem || kind == Kind::kHiddenSystem ||
        kind == Kind::kHiddenReadOnly) {
      // An empty string means that the attributes can be kept; otherwise it holds the reason to
      // report.
      if (const std::string why = test::CannotHideIn(folder_.data()); !why.empty()) {
        CRUSTORA_CANNOT_RUN(why);
      }
    }
  }

  // Lays the entry for one kind. An ASSERT in here only leaves this function, so the tests call it
  // through ASSERT_NO_FATAL_FAILURE to stop as well.
  void Make(Kind kind) {
    const fs::path path = folder_.data() / "CrusItem.DAT";
    if (kind == Kind::kMissing) {
      return;
    }
    if (kind == Kind::kFolder) {
      fs::create_directory(path);
      // Gives the folder some content, so a deletion that emptied it before failing would be
      // noticed.
      test::WriteText(path / "inside.bin", "inside");
      return;
    }
    // The bytes are written before any attribute is set, and read-only comes last, as it could
    // stand in the way of further changes. The combined kinds pass through two of the branches.
    folder_.WriteData(kItemFile, stored_);
    if (kind == Kind::kHidden || kind == Kind::kHiddenSystem || kind == Kind::kHiddenReadOnly) {
      ASSERT_TRUE(test::SetHidden(path, true));
    }
    if (kind == Kind::kSystem || kind == Kind::kHiddenSystem) {
      ASSERT_TRUE(test::SetSystem(path, true));
    }
    if (kind == Kind::kReadOnly || kind == Kind::kHiddenReadOnly) {
      ASSERT_TRUE(test::SetReadOnly(path, true));
    }
  }

  const std::vector<std::uint8_t> stored_ = Pattern(1280);
};

TEST_P(EntryTest, ExistsUnlessHiddenOrSystem) {
  ASSERT_NO_FATAL_FAILURE(Make(GetParam().kind));
  EXPECT_EQ(files_.DataFileExists(kItemFile), GetParam().exists);
}

// What the suite keeps in place (a folder, a hidden or system file) is
// refused by the deletion, decided on the file itself, as a read-only file is.
TEST_P(EntryTest, DeletesOnlyAPlainWritableFile) {
  const EntryCase entry = GetParam();
  ASSERT_NO_FATAL_FAILURE(Make(entry.kind));
  EXPECT_EQ(files_.DeleteDataFile(kItemFile), entry.deleted);
  EXPECT_EQ(folder_.HasData(kItemFile), entry.stays);
  // A folder has no bytes to compare, so its inner file is looked for instead. For a file that
  // stays, the contents must be unchanged, not just the name.
  if (entry.stays && entry.kind == Kind::kFolder) {
    EXPECT_TRUE(fs::exists(folder_.data() / "CrusItem.DAT" / "inside.bin"));
  } else if (entry.stays) {
    EXPECT_EQ(folder_.ReadData(kItemFile), stored_);
  }
}

// A read-only file and a folder count as existing although neither can be deleted, so a positive
// answer does not promise that the deletion will work.
INSTANTIATE_TEST_SUITE_P(
    Entries, EntryTest,
    ::testing::Values(
        EntryCase{"Missing", Kind::kMissing, 0, Status::kFileNotFound, false},
        EntryCase{"Normal", Kind::kNormal, kTrue16, Status::kOk, false},
        EntryCase{"ReadOnly", Kind::kReadOnly, kTrue16, Status::kPermissionDenied, true},
        EntryCase{"Hidden", Kind::kHidden, 0, Status::kPermissionDenied, true},
        EntryCase{"System", Kind::kSystem, 0, Status::kPermissionDenied, true},
        EntryCase{"HiddenSystem", Kind::kHiddenSystem, 0, Status::kPermissionDenied, true},
        EntryCase{"HiddenReadOnly", Kind::kHiddenReadOnly, 0, Status::kPermissionDenied, true},
        EntryCase{"Folder", Kind::kFolder, kTrue16, Status::kPermissionDenied, true}),
    [](const auto& test) { return std::string(test.param.label); });

// Windows matches names without regard to letter case: a customer file kept
// in capitals is the customer file.
TEST_F(DataFilesTest, NamesMatchWithoutRegardToLetterCase) {
  const std::vector<std::uint8_t> stored = Pattern(1536);
  folder_.WriteData("CRUSCUST.DAT", stored);

  EXPECT_EQ(files_.DataFileExists("CrusCust.DAT"), kTrue16);
  // Two rules meet here: the channel comes from the exact spelling passed in, which is the
  // catalogue's, while the file on disk is found in any letter case.
  ASSERT_EQ(files_.OpenDataFile("CrusCust.DAT"), 23);
  std::vector<std::uint8_t> record(1536);
  EXPECT_EQ(files_.ReadRecord(23, 1, record), Status::kOk);
  EXPECT_EQ(record, stored);
  // Record 2 extends the file that was found to 2 * 1536 = 3072 bytes. A second file under the
  // other spelling would show in the list of names below.
  EXPECT_EQ(files_.WriteRecord(23, 2, record), Status::kOk);
  files_.CloseDataFile(23);
  EXPECT_EQ(folder_.DataNames(), Names({"CRUSCUST.DAT"}));
  EXPECT_EQ(fs::file_size(folder_.data() / "CRUSCUST.DAT"), 3072U);

  EXPECT_EQ(files_.DeleteDataFile("CrusCust.DAT"), Status::kOk);
  EXPECT_EQ(folder_.DataNames(), Names({}));
}

}  // namespace
}  // namespace crustora::store
