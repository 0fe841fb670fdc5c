#include "startup/startup_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "sample_store.h"
#include "startup/new_store.h"
#include "support/attributes.h"
#include "support/fault_injection.h"
#include "support/forwarding.h"
#include "support/program_folder.h"

namespace crustora::startup {
namespace {

using platform::kIdNo;
using platform::kIdYes;
using test::ProgramFolder;
using test::ShownBox;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

Bytes Config(std::uint32_t serial, std::size_t size = 2048) {
  const store::StoreConfig record = tools::SampleConfig(serial);
  Bytes bytes(size, 0x5A);
  std::copy_n(record.begin(), std::min(size, record.size()), bytes.begin());
  return bytes;
}

// A data file of `size` bytes carrying `serial` at its serial offset when the
// file is long enough.
Bytes DataFile(std::string_view name, std::uint32_t serial, std::optional<std::size_t> size = {}) {
  Bytes bytes = tools::SampleDataFile(name, serial);
  if (size) bytes.resize(*size, 0);
  return bytes;
}

constexpr std::uint32_t kSample = store::kSampleDatabaseSerial;

Bytes BytesAt(const Bytes& bytes, std::size_t offset, std::size_t count = 4) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
          bytes.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

class StartupCheckTest : public ::testing::Test {
 protected:
  std::int32_t Check() { return StartupCheck(folder_.os(), store_, state_); }

  ProgramFolder folder_;
  store::Store store_{folder_.fs()};
  StartupState state_;
};

// How a data file is laid out for a case.
struct FileState {
  enum Kind { kMissing, kWhole, kSized } kind = kWhole;
  std::uint32_t serial = 0;
  std::size_t size = 0;
};
FileState Whole(std::uint32_t serial) { return {FileState::kWhole, serial, 0}; }
FileState Sized(std::uint32_t serial, std::size_t size) {
  return {FileState::kSized, serial, size};
}
constexpr FileState kMissingFile{FileState::kMissing, 0, 0};

void Lay(const ProgramFolder& folder, std::string_view name, const FileState& state) {
  if (state.kind == FileState::kMissing) return;
  folder.WriteData(name, state.kind == FileState::kSized ? DataFile(name, state.serial, state.size)
                                                         : DataFile(name, state.serial));
}

TEST(StartupCheck, SerialRuleOverConfigurationExtrasAndCustomer) {
  // NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding): its fields in the table's order
  struct Case {
    std::string_view what;
    std::uint32_t config;
    FileState extras;
    FileState customer;
    bool passes;
  };
  const auto cases = std::to_array<Case>({
      {"sample store", kSample, Whole(kSample), Whole(kSample), true},
      {"customer missing", 500, Whole(500), kMissingFile, true},
      {"customer shorter than a record", 500, Whole(500), Sized(500, 1000), true},
      {"extras shorter than a record", 500, Sized(501, 100), Whole(500), true},
      {"extras differ", 500, Whole(501), Whole(500), false},
      {"customer alone differs", 500, Whole(500), Whole(7), false},
      {"copies of 0 and 1 supply no serial", 500, Whole(0), Whole(1), true},
      {"all bits set is a serial", 0xFFFFFFFFU, Whole(0xFFFFFFFFU), Whole(0xFFFFFFFFU), true},
      {"top bit set differs", 3000000000U, Whole(3000000000U), Whole(500), false},
      {"two records still read record 1", 500, Sized(500, 256), Sized(500, 3072), true},
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder folder;
    const Bytes config = Config(c.config);
    folder.WriteData("Crustora.CFG", config);
    Lay(folder, "CrusExtr.DAT", c.extras);
    Lay(folder, "CrusCust.DAT", c.customer);
    store::Store store(folder.fs());
    StartupState state;

    const std::int32_t result = StartupCheck(folder.os(), store, state);

    const Bytes after = folder.ReadData("Crustora.CFG");
    if (c.passes) {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(folder.boxes().shown().empty());
      Bytes stamped = config;
      const Bytes version{0x66, 0x66, 0x06, 0x40};
      std::copy(version.begin(), version.end(), stamped.begin() + 532);
      EXPECT_EQ(after, stamped);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(
          folder.boxes().shown(),
          (std::vector<test::ShownBox>{{std::string(kSerialErrorText), "Critical ERROR!", 16}}));
      EXPECT_EQ(after, config);  // no version stamp, nothing written
    }
    EXPECT_EQ(folder.DataNames().size(), 1U + (c.extras.kind != FileState::kMissing) +
                                             (c.customer.kind != FileState::kMissing));
  }
}

TEST(StartupCheck, SerialMessageIsFiveLinesJoinedByCrLf) {
  EXPECT_EQ(kSerialErrorText,
            "UNABLE TO CONTINUE:  File Serial\r\nnumbers are different!  Please\r\n"
            "restore the database from your\r\nmost recent backup or contact\r\n"
            "Tech Support for assistance!");
}

TEST(StartupCheck, ConfigurationOfAnyOtherLengthIsRefused) {
  for (const std::size_t size : {0U, 1U, 2047U, 2049U, 4096U}) {
    SCOPED_TRACE(size);
    ProgramFolder folder;
    ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {0, 500, 500}));
    const Bytes config = Config(0, size);
    folder.WriteData("Crustora.CFG", config);
    store::Store store(folder.fs());
    StartupState state;

    EXPECT_EQ(StartupCheck(folder.os(), store, state), -1);

    EXPECT_EQ(folder.boxes().shown(),
              (std::vector<test::ShownBox>{
                  {"Crustora Configuration File Error!", "Cannot Continue!", 16}}));
    EXPECT_EQ(folder.ReadData("Crustora.CFG"), config);
    EXPECT_EQ(store.config_image, store::StoreConfig{});
    EXPECT_EQ(folder.DataNames().size(), 7U);
  }
}

TEST_F(StartupCheckTest, FreshInstallationGetsFoldersAndANewStoreWithoutABox) {
  folder_.clock().Set({2024, 2, 3, 13, 45, 7, 250});
  EXPECT_EQ(Check(), 1);
  EXPECT_TRUE(folder_.boxes().shown().empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder_.data()));
  EXPECT_TRUE(std::filesystem::is_directory(folder_.control()));
  const Bytes file = folder_.ReadData("Crustora.CFG");
  ASSERT_EQ(file.size(), 2048U);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), store_.config_image.begin()));
  EXPECT_EQ(store::DatabaseSerial(store_.config_image), 344950725U);
  // ConfigVersion 2.1, the single-precision number, as the record holds it.
  const std::size_t version = store::field::kConfigVersion.offset;
  EXPECT_EQ(Bytes(file.begin() + version, file.begin() + version + 4),
            (Bytes{0x66, 0x66, 0x06, 0x40}));
}

TEST(StartupCheck, NoUsableConfigurationLeadsToANewStoreWhateverTheCopiesHold) {
  struct Case {
    std::string_view what;
    std::optional<std::uint32_t> config;  // none: no configuration file
  };
  for (const Case c : {Case{"missing", std::nullopt}, Case{"serial 0", 0U}, Case{"serial 1", 1U}}) {
    SCOPED_TRACE(c.what);
    ProgramFolder folder;
    ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {c.config.value_or(0), 500, 501}));
    if (!c.config) std::filesystem::remove(folder.data() / "Crustora.CFG");
    for (int i = 0; i < 6; ++i) folder.boxes().Answer(kIdYes);
    folder.clock().Set({2024, 12, 31, 0, 0, 0, 500});
    store::Store store(folder.fs());
    StartupState state;

    EXPECT_EQ(StartupCheck(folder.os(), store, state), 1);

    EXPECT_EQ(folder.boxes().Titles(), Names(6, "Confirm"));
    EXPECT_EQ(folder.DataNames(), Names{"Crustora.CFG"});
    const Bytes file = folder.ReadData("Crustora.CFG");
    store::StoreConfig written{};
    std::copy(file.begin(), file.end(), written.begin());
    EXPECT_EQ(store::DatabaseSerial(written), 3665U);  // day 366 of a leap year, .5 s
    EXPECT_EQ(written, store.config_image);
  }
}

TEST(StartupCheck, CancelledNewStoreStopsAndClearsTheFlag) {
  struct Case {
    int yes_before_no;
    std::string_view title;
  };
  for (const Case c : {Case{0, "WARNING!"}, Case{3, "WARNING"}}) {
    ProgramFolder folder;
    ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {1, 500, 500}));
    const Bytes config = folder.ReadData("Crustora.CFG");
    for (int i = 0; i < c.yes_before_no; ++i) folder.boxes().Answer(kIdYes);
    folder.boxes().Answer(kIdNo);
    store::Store store(folder.fs());
    StartupState state;

    EXPECT_EQ(StartupCheck(folder.os(), store, state), -1);

    EXPECT_EQ(state.new_store_cancelled, 0);
    EXPECT_EQ(folder.boxes().Titles().back(), c.title);
    EXPECT_EQ(folder.ReadData("Crustora.CFG"), config);
    EXPECT_EQ(folder.DataNames().size(), 7U - static_cast<std::size_t>(c.yes_before_no));
  }
}

TEST_F(StartupCheckTest, WriteBackChangesOnlyTheVersionStamp) {
  Bytes config(2048);
  for (std::size_t i = 0; i < config.size(); ++i) config[i] = static_cast<std::uint8_t>(i * 7 + 3);
  platform::EncodeU32(platform::At4(config, 195), 500);
  platform::EncodeF32(platform::At4(config, 532), 3.5F);  // a newer version
  folder_.WriteData("Crustora.CFG", config);
  folder_.WriteData("CrusExtr.DAT", DataFile("CrusExtr.DAT", 500));

  EXPECT_EQ(Check(), 1);

  const Bytes after = folder_.ReadData("Crustora.CFG");
  ASSERT_EQ(after.size(), 2048U);
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= 532 && i < 536) continue;
    ASSERT_EQ(after[i], config[i]) << "byte " << i;
  }
  EXPECT_EQ(Bytes(after.begin() + 532, after.begin() + 536), (Bytes{0x66, 0x66, 0x06, 0x40}));
}

TEST_F(StartupCheckTest, UnopenableCopiesTakeNoPart) {
  folder_.WriteData("Crustora.CFG", Config(500));
  folder_.WriteData("CrusExtr.DAT", DataFile("CrusExtr.DAT", 501));
  ASSERT_TRUE(test::SetReadOnly(folder_.data() / "CrusExtr.DAT", true));
  EXPECT_EQ(Check(), 1);
  EXPECT_TRUE(folder_.boxes().shown().empty());
}

// A configuration of a store that the run cannot use shows the creation
// error, as the new store would show it, at once; nothing is asked, deleted
// or written, and the check passes.
// - One the open refuses (read-only here; held exclusively by another
//   program or without rights alike, which the Win32 suite and the
//   end-to-end runs show): the removal that follows cannot open it either
//   and ends without a word.
// - A hidden or system one is not found, as the suite finds files, and so
//   leads to a new store; one that holds another store's serial is not
//   written over. (The technician clears the attribute.)
TEST(StartupCheck, AConfigurationItCannotUseShowsTheCreationErrorAndAsksNothing) {
  using SetAttribute = ::testing::AssertionResult (*)(const std::filesystem::path&, bool);
  struct Case {
    const char* what;
    SetAttribute set;
    std::uint32_t serial;
  };
  const std::array cases{
      Case{"read-only sample", test::SetReadOnly, kSample},
      Case{"read-only serial 0", test::SetReadOnly, 0},
      Case{"read-only serial 1", test::SetReadOnly, 1},
      Case{"read-only serial 777", test::SetReadOnly, 777},
      Case{"hidden serial 4242", test::SetHidden, 4242},
      Case{"system serial 4242", test::SetSystem, 4242},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFolder folder;
    ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {c.serial, c.serial, c.serial}));
    const Bytes config = folder.ReadData("Crustora.CFG");
    ASSERT_TRUE(c.set(folder.data() / "Crustora.CFG", true));
    for (int i = 0; i < 7; ++i) folder.boxes().Answer(kIdYes);
    store::Store store(folder.fs());
    StartupState state;

    EXPECT_EQ(StartupCheck(folder.os(), store, state), 1);

    EXPECT_EQ(
        folder.boxes().shown(),
        (std::vector<ShownBox>{{std::string(kCreationErrorText), "File Creation ERROR!", 16}}));
    EXPECT_EQ(state.new_store_cancelled, 0);
    EXPECT_EQ(store.config_image, store::StoreConfig{});
    EXPECT_EQ(folder.ReadData("Crustora.CFG"), config);
    EXPECT_EQ(folder.DataNames().size(), 7U);
  }
}

// One failed call on the configuration, of a live store and of the sample:
// the search, the open, the size or the read. Whatever the failure, the
// check asks nothing and leaves every file as it was: an open refused as
// permission denied shows the creation error and passes, every other failure
// stops the check with the configuration error.
TEST(StartupCheckFaults, AConfigurationThatCannotBeEstablishedIsNeverANewStore) {
  using test::FaultEffect;
  using test::FsCall;
  const std::array calls{FsCall::kFind, FsCall::kOpen, FsCall::kSize, FsCall::kRead};
  const std::array failures{platform::Status::kOther, platform::Status::kPermissionDenied,
                            platform::Status::kOutOfMemory};
  for (const std::uint32_t serial : {777U, kSample}) {
    for (const FsCall call : calls) {
      for (const platform::Status failure : failures) {
        SCOPED_TRACE(test::Describe(test::Fault{call, 1, FaultEffect::kFail, failure}) +
                     " serial " + std::to_string(serial));
        ProgramFolder folder;
        ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {serial, serial, serial}));
        std::vector<Bytes> before;
        for (const std::string& name : folder.DataNames()) before.push_back(folder.ReadData(name));
        test::FaultInjectingFileSystem injector(folder.fs());
        injector.Arm({call, 1, FaultEffect::kFail, failure});
        store::Store store(injector);
        StartupState state;
        // Were it taken for a new store, the default answer would delete.
        for (int i = 0; i < 7; ++i) folder.boxes().Answer(kIdYes);

        const bool refused =
            call == FsCall::kOpen && failure == platform::Status::kPermissionDenied;
        EXPECT_EQ(StartupCheck(folder.os(injector), store, state), refused ? 1 : -1);

        EXPECT_TRUE(injector.fired());
        EXPECT_EQ(folder.boxes().Titles(),
                  Names{refused ? "File Creation ERROR!" : "Cannot Continue!"});
        std::vector<Bytes> after;
        for (const std::string& name : folder.DataNames()) after.push_back(folder.ReadData(name));
        EXPECT_EQ(folder.DataNames().size(), 7U);
        EXPECT_EQ(after, before);
        EXPECT_EQ(injector.calls(FsCall::kWrite), 0U);
      }
    }
  }
}

// A new store whose record could not be written, or not read back: the
// record in the file is the only truth, and nothing is written over it.
TEST(StartupCheckFaults, AFailedNewStoreIsNotWrittenBack) {
  using test::FaultEffect;
  using test::FsCall;
  for (const FsCall call : {FsCall::kWrite, FsCall::kRead}) {
    SCOPED_TRACE(std::string(test::FsCallName(call)));
    ProgramFolder folder;
    folder.clock().Set({.year = 2024,
                        .month = 7,
                        .day = 4,
                        .hour = 13,
                        .minute = 45,
                        .second = 7,
                        .millisecond = 250});
    test::FaultInjectingFileSystem injector(folder.fs());
    injector.Arm({call, 1, FaultEffect::kFail, platform::Status::kOther});
    store::Store store(injector);
    StartupState state;

    EXPECT_EQ(StartupCheck(folder.os(injector), store, state), 1);

    EXPECT_TRUE(injector.fired());
    EXPECT_TRUE(folder.boxes().shown().empty());
    EXPECT_EQ(injector.calls(FsCall::kWrite), 1U);  // the new record's, and no write-back
    if (call == FsCall::kWrite) {
      // Created by the open and never written: removed again, so that the
      // next start does not refuse an empty configuration.
      EXPECT_FALSE(folder.HasData("Crustora.CFG"));
    } else {
      const Bytes config = folder.ReadData("Crustora.CFG");
      // The new record of 4 July (day 186) at 13:45:07.250, as written.
      ASSERT_EQ(config.size(), 2048U);
      EXPECT_EQ(platform::DecodeU32(platform::At4(std::as_const(config), 195)), 1864950725U);
      EXPECT_EQ(BytesAt(config, 532), (Bytes{0x66, 0x66, 0x06, 0x40}));
    }
  }
}

// A run that sets up a new store, ended at each of its file-system calls in
// turn (a process ended from the task manager; a power cut, which also loses
// what was not on the disk: invariants/power_cut_test.cpp), leaves a store
// that the next start can use: it passes, with no configuration error, and
// leaves a configuration of one whole record.
TEST(StartupCheckFaults, ARunEndedAtAnyCallLeavesAStoreTheNextStartCanUse) {
  using test::FaultEffect;
  struct Scenario {
    std::string_view what;
    bool data_files;
  };
  for (const Scenario scenario : {Scenario{"a fresh installation", false},
                                  Scenario{"data files without a configuration", true}}) {
    const auto lay = [&](const ProgramFolder& folder) {
      if (!scenario.data_files) return;
      ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {500, 500, 500}));
      std::filesystem::remove(folder.data() / "Crustora.CFG");
    };
    std::size_t calls = 0;
    {
      ProgramFolder folder;
      lay(folder);
      for (int i = 0; i < 6; ++i) folder.boxes().Answer(kIdYes);
      test::FaultInjectingFileSystem injector(folder.fs());
      store::Store store(injector);
      StartupState state;
      ASSERT_EQ(StartupCheck(folder.os(injector), store, state), 1);
      calls = injector.calls();
    }
    for (std::size_t position = 1; position <= calls; ++position) {
      SCOPED_TRACE(std::string(scenario.what) + ", ended at call " + std::to_string(position));
      ProgramFolder folder;
      lay(folder);
      for (int i = 0; i < 12; ++i) folder.boxes().Answer(kIdYes);
      {
        test::FaultInjectingFileSystem injector(folder.fs());
        injector.Arm({std::nullopt, position, FaultEffect::kEndRun});
        store::Store store(injector);
        StartupState state;
        EXPECT_THROW((void)StartupCheck(folder.os(injector), store, state), test::RunEnded);
      }
      const std::size_t boxes_before = folder.boxes().shown().size();
      store::Store store(folder.fs());
      StartupState state;

      EXPECT_EQ(StartupCheck(folder.os(), store, state), 1);

      const std::vector<ShownBox>& shown = folder.boxes().shown();
      for (std::size_t k = boxes_before; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k].title, "Confirm") << shown[k].text;
      }
      const Bytes config = folder.ReadData("Crustora.CFG");
      ASSERT_EQ(config.size(), 2048U);
      EXPECT_EQ(config, Bytes(store.config_image.begin(), store.config_image.end()));
      EXPECT_EQ(folder.DataNames(), Names{"Crustora.CFG"});
    }
  }
}

// The configuration is deleted by another program between the search that
// found it and the open: it is not made anew, empty, by the open, which
// every later start would refuse. The check stops, and the next start finds
// no configuration.
TEST(StartupCheckFaults, AConfigurationGoneAfterItsSearchIsNotMadeAnew) {
  // Deletes the configuration right after the first search for it.
  class DeletedAfterSearch : public test::ForwardingFileSystem {
   public:
    DeletedAfterSearch(platform::FileSystem& target, std::filesystem::path config)
        : ForwardingFileSystem(target), config_(std::move(config)) {}
    platform::Status FindEntry(const std::string& path, platform::EntryAttributes& found) override {
      const platform::Status status = target().FindEntry(path, found);
      if (!done_ && path.ends_with("Crustora.CFG")) {
        done_ = true;
        std::filesystem::remove(config_);
      }
      return status;
    }

   private:
    std::filesystem::path config_;
    bool done_ = false;
  };
  ProgramFolder folder;
  ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {777, 777, 777}));
  DeletedAfterSearch racing(folder.fs(), folder.data() / "Crustora.CFG");
  store::Store store(racing);
  StartupState state;

  EXPECT_EQ(StartupCheck(folder.os(racing), store, state), -1);

  EXPECT_EQ(folder.boxes().Titles(), Names{"Cannot Continue!"});
  EXPECT_FALSE(folder.HasData("Crustora.CFG"));
  EXPECT_EQ(folder.DataNames().size(), 6U);
}

// Between the check's read of the configuration and its write-back, another
// program removes it (another run removed the sample) or saves another
// record in it: the write-back neither makes it anew nor writes the record
// read over the one saved since.
TEST(StartupCheckFaults, TheWriteBackGoesOnlyIntoTheConfigurationRead) {
  // Changes the configuration when the check looks for the customer file,
  // after the configuration was read.
  class ChangedMeanwhile : public test::ForwardingFileSystem {
   public:
    ChangedMeanwhile(platform::FileSystem& target, const ProgramFolder& folder,
                     std::optional<std::vector<std::uint8_t>> saved)
        : ForwardingFileSystem(target), folder_(folder), saved_(std::move(saved)) {}
    platform::Status FindEntry(const std::string& path, platform::EntryAttributes& found) override {
      if (!done_ && path.ends_with("CrusCust.DAT")) {
        done_ = true;
        std::filesystem::remove(folder_.data() / "Crustora.CFG");
        if (saved_) folder_.WriteData("Crustora.CFG", *saved_);
      }
      return target().FindEntry(path, found);
    }

   private:
    const ProgramFolder& folder_;
    std::optional<std::vector<std::uint8_t>> saved_;
    bool done_ = false;
  };
  const store::StoreConfig other = tools::SampleConfig(778);
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "another record saved" : "removed");
    ProgramFolder folder;
    ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {777, 777, 777}));
    ChangedMeanwhile racing(
        folder.fs(), folder,
        saved ? std::optional(std::vector<std::uint8_t>(other.begin(), other.end()))
              : std::nullopt);
    store::Store store(racing);
    StartupState state;

    EXPECT_EQ(StartupCheck(folder.os(racing), store, state), 1);

    EXPECT_TRUE(folder.boxes().shown().empty());
    if (saved) {
      EXPECT_EQ(folder.ReadData("Crustora.CFG"),
                std::vector<std::uint8_t>(other.begin(), other.end()));
    } else {
      EXPECT_FALSE(folder.HasData("Crustora.CFG"));
    }
  }
}

}  // namespace
}  // namespace crustora::startup
