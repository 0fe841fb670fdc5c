// The store's catalogue: which channel, record length and mode each name
// gets, checked against the known table and then through the real platform.

#include "store/catalogue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "store/data_files.h"
#include "support/print_status.h"
#include "support/program_folder.h"

namespace crustora::store {
namespace {

using store::Status;

struct Row {
  std::string_view name;
  std::int16_t channel;
  std::uint32_t record_length;
  friend void PrintTo(const Row& value, std::ostream* out) { *out << value.name; }
};

// The store's files as the suite's other programs know them.
constexpr std::array<Row, 7> kKnownFiles{{
    {"Crustora.CFG", 21, 2048},
    {"CrusExtr.DAT", 22, 128},
    {"CrusCust.DAT", 23, 1536},
    {"CrusItem.DAT", 24, 1280},
    {"CrusOrdr.DAT", 25, 4167},
    {"CrusCash.DAT", 26, 64},
    {"CrusHist.DAT", 27, 9856},
}};

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  return bytes;
}

class CatalogueFileTest : public ::testing::TestWithParam<Row> {};

TEST_P(CatalogueFileTest, HasItsChannelAndRecordLength) {
  const Row row = GetParam();
  const ChannelAssignment assigned = AssignChannel(row.name);
  EXPECT_EQ(assigned.channel, row.channel);
  EXPECT_EQ(assigned.record_length, row.record_length);
  EXPECT_FALSE(assigned.byte_mode);
}

// A missing file is created empty on its channel; a write of more than one
// record stores exactly one record length at record 2.
TEST_P(CatalogueFileTest, OpensOnItsChannelAndWritesWholeRecords) {
  const Row row = GetParam();
  test::ProgramFolder folder;
  DataFiles files(folder.fs());
  files.ResolveFolders();

  Status status = Status::kOther;
  const std::int32_t channel =
      files.OpenDataFile(row.name, platform::OpenMode::kOpenAlways, &status);
  ASSERT_EQ(channel, row.channel);
  EXPECT_EQ(status, Status::kOk);
  EXPECT_EQ(folder.DataNames(), std::vector<std::string>{std::string(row.name)});
  EXPECT_EQ(files.DataFileSize(channel, &status), 0U);
  EXPECT_EQ(status, Status::kOk);

  std::vector<std::uint8_t> record(row.record_length, 0xEE);
  EXPECT_EQ(files.ReadRecord(channel, 1, record), Status::kOk);
  EXPECT_EQ(record, std::vector<std::uint8_t>(row.record_length, 0));

  const std::vector<std::uint8_t> data = Pattern(row.record_length + 5);
  EXPECT_EQ(files.WriteRecord(channel, 2, data), Status::kOk);
  EXPECT_EQ(files.DataFileSize(channel), 2U * row.record_length);
  files.CloseDataFile(channel);

  std::vector<std::uint8_t> expected(row.record_length, 0);
  expected.insert(expected.end(), data.begin(),
                  data.begin() + static_cast<std::ptrdiff_t>(row.record_length));
  EXPECT_EQ(folder.ReadData(row.name), expected);
}

INSTANTIATE_TEST_SUITE_P(StoreFiles, CatalogueFileTest, ::testing::ValuesIn(kKnownFiles),
                         [](const ::testing::TestParamInfo<Row>& test) {
                           std::string name(test.param.name);
                           name.erase(name.find('.'), 1);
                           return name;
                         });

// The catalogue compares byte for byte: any other spelling is a file of its
// own kind, in byte mode on the shared channel.
TEST(CatalogueTest, EveryOtherSpellingFallsBackToByteMode) {
  for (const std::string_view name :
       {"CRUSTORA.CFG", "crustora.cfg", "CrusCust.dat", "CrusCust.DAT ", " CrusCust.DAT",
        "CrusCust", "CrusOrdr.DA", "Other.TXT", ""}) {
    SCOPED_TRACE(std::string(name));
    const ChannelAssignment assigned = AssignChannel(name);
    EXPECT_EQ(assigned.channel, 28);
    EXPECT_EQ(assigned.record_length, 1U);
    EXPECT_TRUE(assigned.byte_mode);
  }
}

TEST(CatalogueTest, DataFilesComeInTheirOrderOfDeletion) {
  const std::vector<std::string_view> expected{"CrusExtr.DAT", "CrusCust.DAT", "CrusItem.DAT",
                                               "CrusOrdr.DAT", "CrusCash.DAT", "CrusHist.DAT"};
  EXPECT_EQ(std::vector<std::string_view>(kDataFiles.begin(), kDataFiles.end()), expected);
}

// The configuration file named in capitals is not the catalogue's entry: it
// opens on channel 28 in byte mode, yet it is the same file on disk, where
// record n is the byte at n - 1. Channel 21 stays free meanwhile.
TEST(CatalogueTest, ConfigurationNameInCapitalsOpensTheSameFileInByteMode) {
  test::ProgramFolder folder;
  DataFiles files(folder.fs());
  files.ResolveFolders();
  const std::vector<std::uint8_t> stored = Pattern(16);
  folder.WriteData("Crustora.CFG", stored);

  const std::int32_t channel = files.OpenDataFile("CRUSTORA.CFG");
  ASSERT_EQ(channel, 28);
  std::vector<std::uint8_t> bytes(4);
  EXPECT_EQ(files.ReadRecord(channel, 1, bytes), Status::kOk);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(stored.begin(), stored.begin() + 4));
  EXPECT_EQ(files.ReadRecord(channel, 6, bytes), Status::kOk);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(stored.begin() + 5, stored.begin() + 9));

  const std::vector<std::uint8_t> change{0xA1, 0xB2};
  EXPECT_EQ(files.WriteRecord(channel, 3, change), Status::kOk);
  EXPECT_EQ(files.OpenDataFile("Crustora.CFG"), 21);
  files.CloseDataFile(21);
  files.CloseDataFile(channel);

  std::vector<std::uint8_t> expected = stored;
  expected[2] = 0xA1;
  expected[3] = 0xB2;
  EXPECT_EQ(folder.ReadData("Crustora.CFG"), expected);
  EXPECT_EQ(folder.DataNames(), std::vector<std::string>{"Crustora.CFG"});
}

}  // namespace
}  // namespace crustora::store
