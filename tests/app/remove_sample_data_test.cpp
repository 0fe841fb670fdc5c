#include "app/remove_sample_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/run_utility.h"
#include "sample_store.h"
#include "store/store.h"
#include "support/attributes.h"
#include "support/cannot_run.h"
#include "support/fault_injection.h"
#include "support/program_folder.h"
#include "support/system_boxes.h"

namespace crustora::app {
namespace {

using platform::kIdNo;
using platform::kIdYes;
using test::ProgramFolder;
using test::ShownBox;
using Names = std::vector<std::string>;
using test::BoxKind;
using Kinds = std::vector<BoxKind>;

const Names kSampleFiles = {"CrusCash.DAT", "CrusCust.DAT", "CrusExtr.DAT", "CrusHist.DAT",
                            "CrusItem.DAT", "CrusOrdr.DAT", "Crustora.CFG"};

class RemoveSampleDataTest : public ::testing::Test {
 protected:
  // Runs the removal alone, after the folders are resolved.
  void Remove() {
    store::Store store(folder_.fs());
    store.files.ResolveFolders();
    RemoveSampleData(folder_.boxes(), store);
  }
  void LaySample(tools::SampleSerials serials = {}) {
    ASSERT_TRUE(tools::WriteSampleStore(folder_.data(), serials));
  }
  // The kinds of the boxes shown, each known by its exact words as
  // support/system_boxes.h writes them out.
  Kinds KindsShown() {
    Kinds kinds;
    for (const ShownBox& box : folder_.boxes().shown()) {
      const std::string data_folder = (folder_.data() / "").string();
      kinds.push_back(test::RecogniseBox(box.text, box.title, box.style, data_folder).kind);
    }
    return kinds;
  }

  ProgramFolder folder_;
};

TEST_F(RemoveSampleDataTest, YesDeletesTheSevenFilesAndNothingElse) {
  LaySample();
  folder_.WriteData("Notes.TXT", {1, 2, 3});
  folder_.boxes().Answer(kIdYes);
  Remove();
  EXPECT_EQ(KindsShown(), (Kinds{BoxKind::kRemoveConfirm, BoxKind::kDone}));
  EXPECT_EQ(folder_.DataNames(), Names{"Notes.TXT"});
  EXPECT_TRUE(std::filesystem::is_directory(folder_.control()));
}

TEST_F(RemoveSampleDataTest, AnythingButYesDeletesNothing) {
  constexpr int kIdCancel = 2;  // an answer no box of the utility's offers
  for (const int answer : {kIdNo, kIdCancel}) {
    LaySample();
    folder_.boxes().Answer(answer);
    Remove();
    EXPECT_EQ(KindsShown().back(), BoxKind::kRemoveConfirm);
    EXPECT_EQ(folder_.DataNames(), kSampleFiles) << answer;
  }
}

TEST_F(RemoveSampleDataTest, MissingDataFilesArePassedOverInSilence) {
  LaySample();
  for (const char* name : {"CrusCust.DAT", "CrusItem.DAT", "CrusOrdr.DAT", "CrusCash.DAT"}) {
    std::filesystem::remove(folder_.data() / name);
  }
  folder_.boxes().Answer(kIdYes);
  Remove();
  EXPECT_EQ(KindsShown(), (Kinds{BoxKind::kRemoveConfirm, BoxKind::kDone}));
  EXPECT_TRUE(folder_.DataNames().empty());
}

TEST(RemoveSampleData, AnotherSerialIsRefusedWithTheDataFolderInTheText) {
  for (const std::uint32_t serial : {0U, 1U, 500U, 12345679U, 3000000000U}) {
    ProgramFolder folder;
    ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {serial, serial, serial}));
    store::Store store(folder.fs());
    store.files.ResolveFolders();
    RemoveSampleData(folder.boxes(), store);
    const std::string& data_folder = store.files.DataFolder();
    ASSERT_EQ(folder.boxes().shown().size(), 1U);
    const ShownBox& box = folder.boxes().shown()[0];
    EXPECT_EQ(box.title, "Error!");
    EXPECT_EQ(box.style, 16U);
    // The folder keeps its trailing separator, right before the blank.
    EXPECT_EQ(box.text, "Data in " + data_folder + " is NOT Sample Data!");
    EXPECT_EQ(data_folder, (folder.data() / "").string());
    EXPECT_EQ(folder.DataNames(), kSampleFiles) << serial;
  }
}

TEST_F(RemoveSampleDataTest, MissingConfigurationIsNotTheSampleAndIsNotCreated) {
  LaySample();
  std::filesystem::remove(folder_.data() / "Crustora.CFG");
  Remove();
  ASSERT_EQ(folder_.boxes().shown().size(), 1U);
  EXPECT_EQ(folder_.boxes().shown()[0].title, "Error!");
  EXPECT_FALSE(folder_.HasData("Crustora.CFG"));
  EXPECT_EQ(folder_.DataNames().size(), 6U);
}

TEST_F(RemoveSampleDataTest, ConfigurationThatCannotBeOpenedEndsWithoutAMessage) {
  LaySample();
  ASSERT_TRUE(test::SetReadOnly(folder_.data() / "Crustora.CFG", true));
  folder_.boxes().Answer(kIdYes);
  Remove();
  EXPECT_TRUE(folder_.boxes().shown().empty());
  EXPECT_EQ(folder_.DataNames(), kSampleFiles);
}

TEST_F(RemoveSampleDataTest, ReadOnlyDataFileStaysAndTheRestGo) {
  LaySample();
  ASSERT_TRUE(test::SetReadOnly(folder_.data() / "CrusCust.DAT", true));
  folder_.boxes().Answer(kIdYes);
  Remove();
  EXPECT_EQ(KindsShown(), (Kinds{BoxKind::kRemoveConfirm, BoxKind::kDone}));
  EXPECT_EQ(folder_.DataNames(), Names{"CrusCust.DAT"});
}

TEST_F(RemoveSampleDataTest, ConfigurationInOtherLetterCaseIsTheConfiguration) {
  LaySample();
  std::filesystem::rename(folder_.data() / "Crustora.CFG", folder_.data() / "CRUSTORA.CFG");
  folder_.boxes().Answer(kIdYes);
  Remove();
  EXPECT_EQ(KindsShown(), (Kinds{BoxKind::kRemoveConfirm, BoxKind::kDone}));
  EXPECT_TRUE(folder_.DataNames().empty());
}

TEST_F(RemoveSampleDataTest, HiddenFilesAreReadButNeitherFoundNorDeleted) {
  LaySample();
  if (const std::string why = test::CannotHideIn(folder_.data()); !why.empty()) {
    CRUSTORA_CANNOT_RUN(why);
  }
  ASSERT_TRUE(test::SetHidden(folder_.data() / "Crustora.CFG", true));
  ASSERT_TRUE(test::SetHidden(folder_.data() / "CrusItem.DAT", true));
  folder_.boxes().Answer(kIdYes);
  Remove();
  EXPECT_EQ(KindsShown(), (Kinds{BoxKind::kRemoveConfirm, BoxKind::kDone}));
  EXPECT_EQ(folder_.DataNames(), (Names{"CrusItem.DAT", "Crustora.CFG"}));
}

TEST(RunUtility, RemovalRunsAfterAStoppedCheckAndTheExitCodeIsZero) {
  ProgramFolder folder;
  ASSERT_TRUE(tools::WriteSampleStore(
      folder.data(), {store::kSampleDatabaseSerial, 500, store::kSampleDatabaseSerial}));
  folder.boxes().Answer(kIdNo);
  EXPECT_EQ(RunUtility(folder.os()), 0);
  EXPECT_EQ(folder.boxes().Titles(), (Names{"Critical ERROR!", "Delete Data Directory?"}));
  EXPECT_EQ(folder.DataNames(), kSampleFiles);
}

TEST(RunUtility, SampleStoreIsCheckedStampedAndRemoved) {
  ProgramFolder folder;
  ASSERT_TRUE(tools::WriteSampleStore(folder.data()));
  folder.boxes().Answer(kIdYes);
  EXPECT_EQ(RunUtility(folder.os()), 0);
  EXPECT_EQ(folder.boxes().Titles(), (Names{"Delete Data Directory?", ""}));
  EXPECT_TRUE(folder.DataNames().empty());
}

// A run started while another holds the store (its Store lives, as that of
// a run waiting for its user's answer does) says so in its one box, at once,
// and reads, asks, deletes and writes nothing, not even the version stamp.
TEST(RunUtility, ARunWhileAnotherHoldsTheStoreChangesNothing) {
  ProgramFolder folder;
  ASSERT_TRUE(tools::WriteSampleStore(folder.data()));
  const std::vector<std::uint8_t> config = folder.ReadData("Crustora.CFG");
  store::Store first(folder.fs());
  first.files.ResolveFolders();
  ASSERT_EQ(first.files.StoreLockStatus(), store::Status::kOk);
  // The first made CONTROL; gone meanwhile, it is not made by the second,
  // a process of its own.
  ASSERT_TRUE(std::filesystem::remove(folder.control()));
  folder.NewRun();
  folder.boxes().Answer(kIdYes);

  EXPECT_EQ(RunUtility(folder.os()), 0);

  ASSERT_EQ(folder.boxes().shown().size(), 1U);
  const ShownBox& box = folder.boxes().shown().front();
  const std::string data_folder = (folder.data() / "").string();
  EXPECT_EQ(test::RecogniseBox(box.text, box.title, box.style, data_folder).kind, BoxKind::kInUse);
  EXPECT_EQ(folder.DataNames(), kSampleFiles);
  EXPECT_EQ(folder.ReadData("Crustora.CFG"), config);
  EXPECT_FALSE(std::filesystem::exists(folder.control()));
}

// A hold on the store that cannot be had, held by another run or refused
// for another reason, leaves the installation as it was: one box, and no
// missing CONTROL made.
TEST(RunUtility, ARunWithoutItsHoldMakesNothing) {
  for (const platform::Status refused : {platform::Status::kInUse, platform::Status::kOther}) {
    SCOPED_TRACE(static_cast<int>(refused));
    ProgramFolder folder;
    ASSERT_TRUE(tools::WriteSampleStore(folder.data()));
    test::FaultInjectingFileSystem injector(folder.fs());
    injector.Arm({test::FsCall::kLock, 1, test::FaultEffect::kFail, refused});
    folder.boxes().Answer(kIdYes);

    EXPECT_EQ(RunUtility(folder.os(injector)), 0);

    EXPECT_TRUE(injector.fired());
    ASSERT_EQ(folder.boxes().shown().size(), 1U);
    const ShownBox& box = folder.boxes().shown().front();
    EXPECT_EQ(
        test::RecogniseBox(box.text, box.title, box.style, (folder.data() / "").string()).kind,
        refused == platform::Status::kInUse ? BoxKind::kInUse : BoxKind::kCreationError);
    EXPECT_EQ(folder.DataNames(), kSampleFiles);
    EXPECT_FALSE(std::filesystem::exists(folder.control()));
  }
}

}  // namespace
}  // namespace crustora::app
