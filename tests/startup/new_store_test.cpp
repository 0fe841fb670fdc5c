#include "startup/new_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sample_store.h"
#include "support/attributes.h"
#include "support/fault_injection.h"
#include "support/forwarding.h"
#include "support/print_status.h"
#include "support/program_folder.h"

namespace crustora::startup {
namespace {

using platform::kIdNo;
using platform::kIdYes;
using platform::LocalTime;
using test::ProgramFolder;
using test::ShownBox;
using Names = std::vector<std::string>;

TEST(SerialTimeText, WorkedTimesOfDay) {
  struct Case {
    LocalTime time;
    std::string_view text;
  };
  const auto cases = std::to_array<Case>({
      {{2024, 2, 3, 13, 45, 7, 250}, "4950725"},  // 49507.25
      {{2024, 2, 3, 13, 45, 7, 251}, "9507251"},  // 49507.251 cut to its last seven
      {{2024, 2, 3, 13, 45, 7, 0}, "49507"},
      {{2024, 2, 3, 0, 0, 0, 500}, "5"},  // .5
      {{2024, 2, 3, 0, 0, 0, 50}, "05"},  // .05 keeps its zero
      {{2024, 2, 3, 0, 0, 0, 0}, ""},     // 0, then the leading zero goes
      {{2024, 2, 3, 0, 0, 1, 0}, "1"},
      {{2024, 2, 3, 2, 46, 39, 999}, "9999999"},   // 9999.999: seven digits kept
      {{2024, 2, 3, 2, 46, 40, 251}, "0000251"},   // 10000.251: first digit dropped
      {{2024, 2, 3, 2, 46, 40, 250}, "1000025"},   // 10000.25: seven digits kept
      {{2024, 2, 3, 23, 59, 59, 999}, "6399999"},  // 86399.999
  });
  for (const Case& c : cases) {
    EXPECT_EQ(SerialTimeText(c.time), c.text)
        << c.time.hour << ":" << c.time.minute << ":" << c.time.second << "." << c.time.millisecond;
  }
}

TEST(NewDatabaseSerial, DayNumberFollowedByTimeText) {
  EXPECT_EQ(NewDatabaseSerial(34, "4950725"), 344950725U);
  EXPECT_EQ(NewDatabaseSerial(350, "9507251"), 3509507251U);
  EXPECT_EQ(NewDatabaseSerial(1, "5"), 15U);
  EXPECT_EQ(NewDatabaseSerial(200, "05"), 20005U);
  EXPECT_EQ(NewDatabaseSerial(77, ""), 77U);
  EXPECT_EQ(NewDatabaseSerial(366, "9999999"), 3669999999U);  // the largest: fits 32 bits
}

// Instants whose serial no store may have: 1 (a new store again at the next
// start) and the sample's 12345678 (offered for removal as sample data).
// Each takes the next number, the same one every time.
TEST(NewDatabaseSerial, NeverOneThatNoStoreMayHave) {
  struct Instant {
    platform::LocalTime time;
    std::int32_t day;
    std::uint32_t serial;
  };
  const auto instants = std::to_array<Instant>({
      // 1 January, midnight: day 1, empty time text, the number 1.
      {{.hour = 0, .minute = 0, .second = 0, .millisecond = 0}, 1, 2U},
      // 12 January, 00:57:36.780: 3456.78 s gives "345678" after day 12.
      {{.hour = 0, .minute = 57, .second = 36, .millisecond = 780}, 12, 12345679U},
      // Its neighbours keep their own numbers.
      {{.hour = 0, .minute = 57, .second = 36, .millisecond = 790}, 12, 12345679U},
      {{.hour = 0, .minute = 57, .second = 36, .millisecond = 770}, 12, 12345677U},
      {{.hour = 0, .minute = 0, .second = 0, .millisecond = 0}, 2, 2U},
  });
  for (const Instant& i : instants) {
    EXPECT_EQ(NewDatabaseSerial(i.day, SerialTimeText(i.time)), i.serial)
        << "day " << i.day << " " << i.time.hour << ":" << i.time.minute << ":" << i.time.second
        << "." << i.time.millisecond;
  }
  EXPECT_EQ(NewDatabaseSerial(0, ""), 2U);
}

class InitialiseNewStoreTest : public ::testing::Test {
 protected:
  NewStoreOutcome Run() {
    store_.files.ResolveFolders();
    return InitialiseNewStore(folder_.os(), store_, state_);
  }
  void LayData(std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
      folder_.WriteData(name, tools::SampleDataFile(name, 500));
    }
  }
  static ShownBox Confirm(std::string_view name) {
    return {"Delete File: " + std::string(name), "Confirm", 36};
  }

  ProgramFolder folder_;
  store::Store store_{folder_.fs()};
  StartupState state_;
};

TEST_F(InitialiseNewStoreTest, WithoutDataFilesWritesTheNewRecordWithoutABox) {
  folder_.clock().Set({2024, 2, 3, 13, 45, 7, 250});
  EXPECT_EQ(Run(), NewStoreOutcome::kCreated);
  EXPECT_TRUE(folder_.boxes().shown().empty());
  const std::vector<std::uint8_t> file = folder_.ReadData("Crustora.CFG");
  ASSERT_EQ(file.size(), 2048U);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), store_.config_image.begin()));
  EXPECT_EQ(store::DatabaseSerial(store_.config_image), 344950725U);
  EXPECT_EQ(store::ReadText(store_.config_image, store::field::kMonth426), "02");
  EXPECT_EQ(store::ReadText(store_.config_image, store::field::kStoreEMail),
            state_.settings.placeholder_email);
  EXPECT_EQ(folder_.clock().readings(), 3);  // time, date, and the date again for the month
  EXPECT_EQ(state_.new_store_cancelled, 0);
}

// The record written out byte by byte from the record's layout, apart from
// the password fields (their scrambling has tests of its own): the clock
// says 4 July 2024 (day 186), 13:45:07.250.
TEST_F(InitialiseNewStoreTest, RecordMatchesTheNewStoreTableApartFromItsComputedFields) {
  EXPECT_EQ(Run(), NewStoreOutcome::kCreated);
  std::vector<std::uint8_t> expected(2048, 0);
  const auto put = [&](std::size_t offset, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  using namespace std::string_view_literals;
  put(20, "XYZ Pizza Shop");
  put(61, "\xE7\x03\x00\x00"sv);
  put(195, "\xC5\xE3\x28\x6F"sv);  // 1864950725
  put(199, "XYZ Pizza Shop");
  put(240, "724(724) 555-4200");
  put(257, "123 Any Street");
  put(298, "Suite 104");
  put(339, "YourTown");
  put(360, "PA12345-1234");
  put(373, state_.settings.placeholder_email);
  put(414,
      "\x08\x1F\x00\x00\x00\xC0\xD4\x01\x8F\xC2\x75\x3D"
      "07"sv);
  put(432, "Thank You!");
  put(453, "Logo1.bmp");
  put(532, "\x66\x66\x06\x40\x7F\x00\x00\x01\xAC\x00\x00\x00"sv);
  put(630, "\x04\x28\x20"sv);
  put(1067, "\x01"sv);
  for (const std::size_t password : {65U, 81U, 97U, 605U}) {
    auto* const at = store_.config_image.begin() + static_cast<std::ptrdiff_t>(password);
    std::copy(at, at + 16, expected.begin() + static_cast<std::ptrdiff_t>(password));
  }
  EXPECT_EQ(std::vector<std::uint8_t>(store_.config_image.begin(), store_.config_image.end()),
            expected);
}

TEST_F(InitialiseNewStoreTest, PasswordFieldsHoldTheScrambledPasswords) {
  EXPECT_EQ(Run(), NewStoreOutcome::kCreated);
  const store::StoreConfig& image = store_.config_image;
  const std::string blank = store::ReadText(image, store::field::kPassword81);
  EXPECT_EQ(store::ReadText(image, store::field::kPassword97), blank);
  EXPECT_EQ(store::ReadText(image, store::field::kPassword605), blank);
  KeystreamCache cache;
  const std::string key(state_.settings.scramble_key);
  std::string initial(state_.settings.initial_password);
  initial.resize(16, ' ');
  EXPECT_EQ(ScramblePassword(store::ReadText(image, store::field::kPassword65), key, cache),
            initial);
  EXPECT_EQ(ScramblePassword(blank, key, cache), std::string(16, ' '));
  EXPECT_NE(blank, std::string(16, ' '));
}

// With the key of the vector worked by hand in scrambler_test.cpp, whose
// keystream scrambles 16 spaces into the bytes below: the three blank fields
// hold those bytes, and field 65 the initial password "CRUST" and 11 spaces,
// each letter XOR its keystream byte (the byte below XOR 0x20): C 0x43 ^ 0x79,
// R 0x52 ^ 0x51, U 0x55 ^ 0x78, S 0x53 ^ 0x08, T 0x54 ^ 0xAA.
TEST_F(InitialiseNewStoreTest, PasswordFieldsMatchAVectorWorkedByHand) {
  state_.settings.initial_password = "CRUST";
  state_.settings.scramble_key = "x21xy102y2z@zy201yy22.yxzy";
  EXPECT_EQ(Run(), NewStoreOutcome::kCreated);
  using Bytes = std::vector<std::uint8_t>;
  const Bytes blank{0x59, 0x71, 0x58, 0x28, 0x8a, 0x19, 0xdb, 0x24,
                    0x83, 0x5a, 0x79, 0xe8, 0x16, 0xbb, 0xbf, 0x59};
  const Bytes initial{0x3a, 0x03, 0x2d, 0x5b, 0xfe, 0x19, 0xdb, 0x24,
                      0x83, 0x5a, 0x79, 0xe8, 0x16, 0xbb, 0xbf, 0x59};
  const auto field = [&](std::ptrdiff_t offset) {
    const auto* const at = store_.config_image.begin() + offset;
    return Bytes(at, at + 16);
  };
  EXPECT_EQ(field(65), initial);
  EXPECT_EQ(field(81), blank);
  EXPECT_EQ(field(97), blank);
  EXPECT_EQ(field(605), blank);
}

TEST_F(InitialiseNewStoreTest, AsksAboutEachPresentFileInOrderAndDeletesOnYes) {
  LayData({"CrusHist.DAT", "CrusOrdr.DAT"});
  folder_.WriteData("Crustora.CFG", std::vector<std::uint8_t>(2048, 0));
  folder_.boxes().Answer(kIdYes);
  folder_.boxes().Answer(kIdYes);
  EXPECT_EQ(Run(), NewStoreOutcome::kCreated);
  EXPECT_EQ(folder_.boxes().shown(),
            (std::vector<ShownBox>{Confirm("CrusOrdr.DAT"), Confirm("CrusHist.DAT")}));
  EXPECT_EQ(folder_.DataNames(), Names{"Crustora.CFG"});
  EXPECT_EQ(store::DatabaseSerial(store_.config_image), 1864950725U);  // record 1 replaced
}

TEST_F(InitialiseNewStoreTest, RefusalStopsWithNothingBuiltOrWritten) {
  struct Case {
    int refuse_at;  // index in the data file order
    std::string_view title;
  };
  for (const Case c : {Case{0, "WARNING!"}, Case{2, "WARNING!"}, Case{3, "WARNING"}}) {
    ProgramFolder folder;
    for (const std::string_view name : store::kDataFiles) {
      folder.WriteData(name, tools::SampleDataFile(name, 500));
    }
    // A configuration that asks for a new store: serial 0, the rest not zero.
    std::vector<std::uint8_t> old_config(2048, 0xAB);
    std::fill_n(old_config.begin() + 195, 4, 0);
    folder.WriteData("Crustora.CFG", old_config);
    for (int i = 0; i < c.refuse_at; ++i) folder.boxes().Answer(kIdYes);
    folder.boxes().Answer(kIdNo);
    store::Store store(folder.fs());
    store.files.ResolveFolders();
    store.config_image.fill(0x11);
    StartupState state;

    EXPECT_EQ(InitialiseNewStore(folder.os(), store, state), NewStoreOutcome::kCancelled);

    const auto refused = static_cast<std::size_t>(c.refuse_at);
    const auto& shown = folder.boxes().shown();
    ASSERT_EQ(shown.size(), refused + 2);
    EXPECT_EQ(shown[refused], Confirm(store::kDataFiles[refused]));
    EXPECT_EQ(shown.back(), (ShownBox{"Cannot Continue!", std::string(c.title), 16}));
    EXPECT_EQ(state.new_store_cancelled, -1);
    for (std::size_t i = 0; i < store::kDataFiles.size(); ++i) {
      EXPECT_EQ(folder.HasData(store::kDataFiles[i]), i >= refused) << store::kDataFiles[i];
    }
    EXPECT_EQ(folder.ReadData("Crustora.CFG"), old_config);
    EXPECT_EQ(store.config_image, [] {
      store::StoreConfig fill{};
      fill.fill(0x11);
      return fill;
    }());
  }
}

TEST_F(InitialiseNewStoreTest, FailedDeletionGoesOnAndTheStoreIsWritten) {
  LayData({"CrusExtr.DAT", "CrusCust.DAT"});
  ASSERT_TRUE(test::SetReadOnly(folder_.data() / "CrusExtr.DAT", true));
  folder_.boxes().Answer(kIdYes);
  folder_.boxes().Answer(kIdYes);
  EXPECT_EQ(Run(), NewStoreOutcome::kCreated);
  EXPECT_EQ(folder_.DataNames(), (Names{"CrusExtr.DAT", "Crustora.CFG"}));
}

// After a Yes, only a deletion that decided on the file lets the new store
// go on: the file gone (meanwhile, too), or refused for itself (read-only,
// hidden or system, a folder, held open: permission denied). Any other
// failure (a full disk or folder, an I/O error, a read-only medium, a folder
// gone, no memory or descriptor left) says nothing about the file: the new
// store stops as after a No, before anything is written, rather than name a
// new store beside the old data file.
TEST_F(InitialiseNewStoreTest, ADeletionThatFailedForAnotherReasonThanTheFileStopsTheNewStore) {
  using platform::Status;
  struct Case {
    Status deletion;
    bool goes_on;
  };
  for (const Case& c : {
           Case{Status::kOutOfHandles, false},
           Case{Status::kOutOfMemory, false},
           Case{Status::kDiskFull, false},
           Case{Status::kOther, false},
           Case{Status::kReadOnlyMedium, false},
           Case{Status::kPathNotFound, false},
           Case{Status::kPermissionDenied, true},
           Case{Status::kFileNotFound, true},
       }) {
    SCOPED_TRACE(std::string(platform::StatusName(c.deletion)));
    ProgramFolder folder;
    for (const std::string_view name : {"CrusExtr.DAT", "CrusCust.DAT"}) {
      folder.WriteData(name, tools::SampleDataFile(name, 500));
    }
    test::FaultInjectingFileSystem injector(folder.fs());
    injector.Arm({test::FsCall::kDelete, 1, test::FaultEffect::kFail, c.deletion});
    for (int i = 0; i < 2; ++i) folder.boxes().Answer(kIdYes);
    store::Store store(injector);
    store.files.ResolveFolders();
    StartupState state;

    const NewStoreOutcome outcome = InitialiseNewStore(folder.os(injector), store, state);

    EXPECT_TRUE(injector.fired());
    if (c.goes_on) {
      EXPECT_EQ(outcome, NewStoreOutcome::kCreated);
      EXPECT_EQ(folder.boxes().shown(),
                (std::vector<ShownBox>{Confirm("CrusExtr.DAT"), Confirm("CrusCust.DAT")}));
      EXPECT_EQ(state.new_store_cancelled, 0);
      EXPECT_EQ(folder.DataNames(), (Names{"CrusExtr.DAT", "Crustora.CFG"}));
    } else {
      EXPECT_EQ(outcome, NewStoreOutcome::kCancelled);
      EXPECT_EQ(
          folder.boxes().shown(),
          (std::vector<ShownBox>{Confirm("CrusExtr.DAT"), {"Cannot Continue!", "WARNING!", 16}}));
      EXPECT_EQ(state.new_store_cancelled, -1);
      EXPECT_EQ(folder.DataNames(), (Names{"CrusCust.DAT", "CrusExtr.DAT"}));
    }
  }
}

TEST_F(InitialiseNewStoreTest, UnwritableConfigurationIsReportedBeforeAnythingIsDeleted) {
  LayData({"CrusExtr.DAT", "CrusCust.DAT"});
  const std::vector<std::uint8_t> old_config(2048, 0);
  folder_.WriteData("Crustora.CFG", old_config);
  ASSERT_TRUE(test::SetReadOnly(folder_.data() / "Crustora.CFG", true));
  folder_.boxes().Answer(kIdYes);
  folder_.boxes().Answer(kIdYes);
  store_.config_image.fill(0x22);
  const store::StoreConfig before = store_.config_image;

  EXPECT_EQ(Run(), NewStoreOutcome::kNotWritten);

  EXPECT_EQ(folder_.boxes().shown(),
            (std::vector<ShownBox>{{"Error Creating File!  Check Drive Space\r\n"
                                    "or Network rights for this workstation!",
                                    "File Creation ERROR!", 16}}));
  EXPECT_EQ(folder_.DataNames(), (Names{"CrusCust.DAT", "CrusExtr.DAT", "Crustora.CFG"}));
  EXPECT_EQ(store_.config_image, before);
  EXPECT_EQ(state_.new_store_cancelled, 0);
}

// Another workstation, as this run's boxes see it: every box is answered
// Yes, and at the first question the other workstation saves its own store's
// record as Crustora.CFG (making it, or in place of the one there).
class OtherWorkstation : public platform::MessageBoxes {
 public:
  OtherWorkstation(const ProgramFolder& folder, std::vector<std::uint8_t> config)
      : folder_(folder), config_(std::move(config)) {}
  int Show(std::string_view text, std::string_view title, std::uint32_t style) override {
    if (shown_.empty()) folder_.WriteData("Crustora.CFG", config_);
    shown_.push_back({std::string(text), std::string(title), style});
    return kIdYes;
  }
  const std::vector<ShownBox>& shown() const { return shown_; }

 private:
  const ProgramFolder& folder_;
  std::vector<std::uint8_t> config_;
  std::vector<ShownBox> shown_;
};

// Another workstation makes its configuration while this run's boxes are
// open. Whether this run's record then reaches the disk or not, the other
// configuration stays as it was: never written over, never removed again.
TEST(InitialiseNewStoreRace, AConfigurationMadeMeanwhileStaysUntouched) {
  const store::StoreConfig other_record = tools::SampleConfig(4242);
  const std::vector<std::uint8_t> other(other_record.begin(), other_record.end());
  for (const bool write_fails : {false, true}) {
    SCOPED_TRACE(write_fails ? "this run's write fails" : "this run's write succeeds");
    ProgramFolder folder;
    folder.WriteData("CrusExtr.DAT", tools::SampleDataFile("CrusExtr.DAT", 500));
    OtherWorkstation boxes(folder, other);
    test::FaultInjectingFileSystem injector(folder.fs());
    if (write_fails) {
      injector.Arm(
          {test::FsCall::kWrite, 1, test::FaultEffect::kFail, platform::Status::kDiskFull});
    }
    store::Store store(injector);
    store.files.ResolveFolders();
    StartupState state;

    const NewStoreOutcome outcome =
        InitialiseNewStore({injector, boxes, folder.clock()}, store, state);

    EXPECT_EQ(outcome, NewStoreOutcome::kNotWritten);
    EXPECT_EQ(folder.ReadData("Crustora.CFG"), other);
    EXPECT_EQ(folder.DataNames(), Names{"Crustora.CFG"});  // this run's own file gone too
    EXPECT_EQ(store.config_image, store::StoreConfig{});
    std::vector<ShownBox> expected{{"Delete File: CrusExtr.DAT", "Confirm", 36}};
    if (!write_fails) {
      expected.push_back({std::string(kCreationErrorText), "File Creation ERROR!", 16});
    }
    EXPECT_EQ(boxes.shown(), expected);
  }
}

// A configuration that asked for a new store (serial 0) is set up by another
// workstation while this run's question is open, or was already set up when
// this run came to write: this run never writes its record over it.
TEST(InitialiseNewStoreRace, AStoreSetUpMeanwhileInPlaceIsNotWrittenOver) {
  const store::StoreConfig other_record = tools::SampleConfig(4242);
  const std::vector<std::uint8_t> other(other_record.begin(), other_record.end());
  const ShownBox creation_error{std::string(kCreationErrorText), "File Creation ERROR!", 16};
  for (const bool already : {false, true}) {
    SCOPED_TRACE(already ? "set up before this run looked" : "set up during the question");
    ProgramFolder folder;
    folder.WriteData("CrusExtr.DAT", tools::SampleDataFile("CrusExtr.DAT", 500));
    folder.WriteData("Crustora.CFG", already ? other : std::vector<std::uint8_t>(2048, 0));
    OtherWorkstation boxes(folder, other);
    store::Store store(folder.fs());
    store.files.ResolveFolders();
    StartupState state;

    EXPECT_EQ(InitialiseNewStore({folder.fs(), boxes, folder.clock()}, store, state),
              NewStoreOutcome::kNotWritten);

    EXPECT_EQ(folder.ReadData("Crustora.CFG"), other);
    EXPECT_EQ(store.config_image, store::StoreConfig{});
    if (already) {
      EXPECT_EQ(boxes.shown(), std::vector<ShownBox>{creation_error});
      EXPECT_TRUE(folder.HasData("CrusExtr.DAT"));
    } else {
      EXPECT_EQ(boxes.shown(), (std::vector<ShownBox>{{"Delete File: CrusExtr.DAT", "Confirm", 36},
                                                      creation_error}));
    }
  }
}

// What a run that ended before it named its new configuration left (an
// empty file, or one whole record of a new store, under a name a run makes)
// goes with the next run that sets up a store. Any other file of such a name
// is the shop's and stays: another spelling, another length, another record.
TEST_F(InitialiseNewStoreTest, RemovesWhatARunThatEndedLeftAndNothingElse) {
  const store::StoreConfig left_record =
      NewStoreConfig(NewStoreSettingsOfThisBuild(), 344950725, "02", state_.keystream_cache);
  const std::vector<std::uint8_t> run_record(left_record.begin(), left_record.end());
  std::vector<std::uint8_t> altered = run_record;
  altered[2047] = 1;
  const store::StoreConfig sample = tools::SampleConfig(store::kSampleDatabaseSerial);
  std::vector<std::uint8_t> longer = run_record;
  longer.resize(4096);
  struct File {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool stays;
  };
  const std::vector<File> files{
      {"Crustora.CFG.new00", {}, false},
      {"Crustora.CFG.new07", run_record, false},
      {"Crustora.CFG.new99", {}, false},
      {"crustora.cfg.NEW01", {}, true},  // a run spells its names as it makes them
      {"Crustora.CFG.new03", std::vector<std::uint8_t>(41, 'x'), true},
      {"Crustora.CFG.new04", {sample.begin(), sample.end()}, true},
      {"Crustora.CFG.new05", altered, true},
      {"Crustora.CFG.new06", longer, true},
      {"Crustora.CFG.bak", {}, true},
      {"Crustora.CFG.new", {}, true},
      {"Crustora.CFG.new001", {}, true},
      {"Crustora.CFG.new1", {}, true},
      {"Crustora.CFG.newer", {}, true},
      {"Crustora.CFG.nu00", {}, true},
  };
  for (const File& file : files) folder_.WriteData(file.name, file.bytes);

  EXPECT_EQ(Run(), NewStoreOutcome::kCreated);

  Names expected{"Crustora.CFG"};
  for (const File& file : files) {
    if (file.stays) {
      expected.push_back(file.name);
      EXPECT_EQ(folder_.ReadData(file.name), file.bytes) << file.name;
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_.DataNames(), expected);
  EXPECT_EQ(folder_.ReadData("Crustora.CFG").size(), 2048U);
  EXPECT_TRUE(folder_.boxes().shown().empty());
}

// Leftovers that cannot be removed (read-only) take no new store's place:
// their names are passed over, run after run.
TEST_F(InitialiseNewStoreTest, LeftoversThatCannotBeRemovedDoNotStopANewStore) {
  Names expected{"Crustora.CFG"};
  for (int n = 0; n < 16; ++n) {
    folder_.WriteData(NewConfigName(n), {});
    ASSERT_TRUE(test::SetReadOnly(folder_.data() / NewConfigName(n), true));
    expected.push_back(NewConfigName(n));
  }
  EXPECT_EQ(Run(), NewStoreOutcome::kCreated);
  EXPECT_TRUE(folder_.boxes().shown().empty());
  EXPECT_EQ(folder_.DataNames(), expected);
  EXPECT_EQ(folder_.ReadData("Crustora.CFG").size(), 2048U);
}

// Where every name of the form is held by a file that cannot be removed,
// no new configuration can be made: the creation error, nothing asked.
TEST_F(InitialiseNewStoreTest, EveryNameOfItsOwnTakenIsTheCreationError) {
  LayData({"CrusExtr.DAT"});
  for (int n = 0; n < kNewConfigNames; ++n) {
    folder_.WriteData(NewConfigName(n), {});
    ASSERT_TRUE(test::SetReadOnly(folder_.data() / NewConfigName(n), true));
  }
  EXPECT_EQ(Run(), NewStoreOutcome::kNotWritten);
  EXPECT_EQ(folder_.boxes().shown(),
            (std::vector<ShownBox>{{std::string(kCreationErrorText), "File Creation ERROR!", 16}}));
  EXPECT_EQ(folder_.DataNames().size(), static_cast<std::size_t>(kNewConfigNames) + 1);
}

// The name of a run's own file: the first free one of its form.
TEST_F(InitialiseNewStoreTest, TakesTheFirstFreeNameOfItsOwnForm) {
  // Held open by another run that is making its own configuration: it
  // cannot be removed, and the next name is taken.
  folder_.WriteData("Crustora.CFG.new00", {});
  std::unique_ptr<platform::File> held;
  ASSERT_EQ(folder_.real_fs().OpenFile((folder_.data() / "Crustora.CFG.new00").string(),
                                       platform::OpenMode::kOpenExisting, held),
            platform::Status::kOk);
  test::FaultInjectingFileSystem injector(folder_.fs());
  store::Store store(injector);
  store.files.ResolveFolders();

  EXPECT_EQ(InitialiseNewStore(folder_.os(injector), store, state_), NewStoreOutcome::kCreated);

  std::vector<std::string> made;
  for (const test::FsEvent& event : injector.log()) {
    if (event.call == test::FsCall::kOpen && event.created) {
      made.push_back(event.path.substr(event.path.find_last_of("/\\") + 1));
    }
  }
  EXPECT_EQ(made, Names{"Crustora.CFG.new01"});
  EXPECT_EQ(folder_.DataNames(), (Names{"Crustora.CFG", "Crustora.CFG.new00"}));
  EXPECT_EQ(NewConfigName(0), "Crustora.CFG.new00");
  EXPECT_EQ(NewConfigName(15), "Crustora.CFG.new15");
  EXPECT_EQ(NewConfigName(99), "Crustora.CFG.new99");
}

// Where no configuration can be made (its file cannot be created), nothing
// is asked and nothing is deleted: the creation error comes first.
TEST_F(InitialiseNewStoreTest, ANewConfigurationThatCannotBeMadeAsksNothing) {
  LayData({"CrusExtr.DAT", "CrusCust.DAT"});
  test::FaultInjectingFileSystem injector(folder_.fs());
  // The first open asks whether there is a configuration; the second makes
  // the new one's file.
  injector.Arm({test::FsCall::kOpen, 2, test::FaultEffect::kFail, platform::Status::kDiskFull});
  for (int i = 0; i < 2; ++i) folder_.boxes().Answer(kIdYes);
  store::Store store(injector);
  store.files.ResolveFolders();

  EXPECT_EQ(InitialiseNewStore(folder_.os(injector), store, state_), NewStoreOutcome::kNotWritten);

  EXPECT_TRUE(injector.fired());
  EXPECT_EQ(folder_.boxes().shown(),
            (std::vector<ShownBox>{{std::string(kCreationErrorText), "File Creation ERROR!", 16}}));
  EXPECT_EQ(folder_.DataNames(), (Names{"CrusCust.DAT", "CrusExtr.DAT"}));
}

// A rename that gives the name and then cannot put it on the disk, as a
// failed flush of the folder after renameat2 leaves it.
class NamedButNotFlushed : public test::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  platform::Status RenameNoReplace(const std::string& from, const std::string& to) override {
    const platform::Status named = ForwardingFileSystem::RenameNoReplace(from, to);
    return platform::Ok(named) ? platform::Status::kOther : named;
  }
};

// What a failed flush means. Before the new record is written in place, or
// before a new configuration is named, the data files' deletions must be on
// the disk: a failed flush of DATA writes and names nothing (no box; the
// next start sets up the store again). After the change is made, a failed
// flush does not undo it: the record in place, or the name given, is the
// configuration, and the run goes on with it.
TEST_F(InitialiseNewStoreTest, AFailedFlushWritesNothingBeforeItAndUndoesNothingAfter) {
  struct Case {
    const char* what;
    bool in_place;                     // a configuration of serial 0, else none
    std::optional<test::Fault> fault;  // at the seam
    bool named_but_not_flushed;        // the rename's own flush fails
    NewStoreOutcome outcome;
    bool new_record;  // Crustora.CFG holds the new store's record
  };
  const test::Fault data_folder{test::FsCall::kFlushFolder, 1, test::FaultEffect::kFail,
                                platform::Status::kOther};
  // In place, the record goes in first with the serial the file holds, then
  // with its own, each write flushed.
  const test::Fault asking{test::FsCall::kFlush, 1, test::FaultEffect::kFail,
                           platform::Status::kDiskFull};
  const test::Fault record{test::FsCall::kFlush, 2, test::FaultEffect::kFail,
                           platform::Status::kDiskFull};
  for (const Case& c : {
           Case{"in place, DATA not flushed", true, data_folder, false,
                NewStoreOutcome::kNotWritten, false},
           Case{"in place, the record with the serial held not flushed", true, asking, false,
                NewStoreOutcome::kNotWritten, false},
           Case{"in place, the record not flushed", true, record, false, NewStoreOutcome::kCreated,
                true},
           Case{"a new configuration, DATA not flushed", false, data_folder, false,
                NewStoreOutcome::kNotWritten, false},
           Case{"a new configuration named, its name not flushed", false, std::nullopt, true,
                NewStoreOutcome::kCreated, true},
       }) {
    SCOPED_TRACE(c.what);
    ProgramFolder folder;
    folder.WriteData("CrusExtr.DAT", tools::SampleDataFile("CrusExtr.DAT", 500));
    const std::vector<std::uint8_t> old_config(2048, 0);
    if (c.in_place) folder.WriteData("Crustora.CFG", old_config);
    folder.boxes().Answer(kIdYes);
    NamedButNotFlushed named(folder.fs());
    test::FaultInjectingFileSystem injector(
        c.named_but_not_flushed ? static_cast<platform::FileSystem&>(named) : folder.fs());
    if (c.fault.has_value()) injector.Arm(*c.fault);
    store::Store store(injector);
    store.files.ResolveFolders();
    StartupState state;

    EXPECT_EQ(InitialiseNewStore(folder.os(injector), store, state), c.outcome);

    EXPECT_EQ(folder.boxes().shown(), std::vector<ShownBox>{Confirm("CrusExtr.DAT")});
    EXPECT_FALSE(folder.HasData("CrusExtr.DAT"));
    if (c.new_record) {
      EXPECT_EQ(folder.DataNames(), Names{"Crustora.CFG"});
      const std::vector<std::uint8_t> config = folder.ReadData("Crustora.CFG");
      EXPECT_TRUE(std::equal(config.begin(), config.end(), store.config_image.begin(),
                             store.config_image.end()));
      EXPECT_GT(store::DatabaseSerial(store.config_image), 1U);
    } else if (c.in_place) {
      // As it was, or the new record with the serial it held: it asks for a
      // new store again.
      EXPECT_EQ(folder.DataNames(), Names{"Crustora.CFG"});
      const std::vector<std::uint8_t> config = folder.ReadData("Crustora.CFG");
      ASSERT_EQ(config.size(), 2048U);
      store::StoreConfig held{};
      std::copy(config.begin(), config.end(), held.begin());
      EXPECT_EQ(store::DatabaseSerial(held), 0U);
      if (c.fault->call == test::FsCall::kFlushFolder) {
        EXPECT_EQ(config, old_config);
      }
    } else {
      EXPECT_EQ(folder.DataNames(), Names{});
    }
  }
}

}  // namespace
}  // namespace crustora::startup
