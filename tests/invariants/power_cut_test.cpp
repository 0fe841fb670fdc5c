// Runs cut short by a power cut at each of their calls, and just after their
// last: what the disk then keeps (support/power_cut.h) is a store the next
// start can use, as the safety rules (docs/safety-rules.md) on a new
// configuration and on the removal of the sample have it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/run_utility.h"
#include "sample_store.h"
#include "startup/startup_check.h"
#include "store/store.h"
#include "support/fault_injection.h"
#include "support/files.h"
#include "support/program_folder.h"
#include "support/system_boxes.h"

namespace crustora::invariants {
namespace {

namespace fs = std::filesystem;
using platform::kIdYes;
using test::BoxKind;
using test::ProgramFolder;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

constexpr std::size_t kRecordSize = 2048;

// A file of DATA as the next start finds it.
struct Stored {
  Bytes bytes;
  fs::perms perms = fs::perms::none;
  friend bool operator==(const Stored&, const Stored&) = default;
  friend void PrintTo(const Stored& file, std::ostream* out) {
    *out << file.bytes.size() << " bytes, rights " << std::oct << static_cast<unsigned>(file.perms)
         << std::dec;
  }
};

std::map<std::string, Stored> DataOf(const ProgramFolder& folder) {
  std::map<std::string, Stored> files;
  for (const std::string& name : folder.DataNames()) {
    const fs::path path = folder.data() / name;
    files[name] = {test::ReadBytes(path), fs::status(path).permissions()};
  }
  return files;
}

std::vector<BoxKind> KindsFrom(ProgramFolder& folder, std::size_t first) {
  std::vector<BoxKind> kinds;
  const std::vector<test::ShownBox>& shown = folder.boxes().shown();
  for (std::size_t k = first; k < shown.size(); ++k) {
    kinds.push_back(test::RecogniseBox(shown[k].text, shown[k].title, shown[k].style,
                                       (folder.data() / "").string())
                        .kind);
  }
  return kinds;
}

// What one run does through the injector: the start-up check, or the whole
// run of the utility.
using Run = std::function<void(ProgramFolder&, platform::FileSystem&)>;

void Check(ProgramFolder& folder, platform::FileSystem& fs) {
  store::Store store(fs);
  startup::StartupState state;
  (void)startup::StartupCheck(folder.os(fs), store, state);
}

void WholeRun(ProgramFolder& folder, platform::FileSystem& fs) {
  (void)app::RunUtility(folder.os(fs));
}

// Runs `run` in `folder`, every box answered Yes, with the power failing at
// call `cut`, or just after the run's last call when it makes fewer; without
// a cut, the calls it made.
std::size_t RunCutAt(ProgramFolder& folder, const Run& run, std::optional<std::size_t> cut) {
  for (int i = 0; i < 12; ++i) folder.boxes().Answer(kIdYes);
  test::FaultInjectingFileSystem injector(folder.fs());
  if (cut.has_value()) injector.Arm({std::nullopt, *cut, test::FaultEffect::kPowerCut});
  try {
    run(folder, injector);
    injector.CutPower();
  } catch (const test::RunEnded&) {
  }
  folder.NewRun();
  return injector.calls();
}

// The next start after the power cut, every box answered Yes: it sets up the
// store whole, asking only about the data files that are left.
void ExpectTheNextStartSetsUpTheStore(ProgramFolder& folder) {
  const std::size_t boxes_before = folder.boxes().shown().size();
  for (int i = 0; i < 12; ++i) folder.boxes().Answer(kIdYes);
  store::Store store(folder.fs());
  startup::StartupState state;
  EXPECT_EQ(startup::StartupCheck(folder.os(), store, state), 1);
  for (const BoxKind kind : KindsFrom(folder, boxes_before)) EXPECT_EQ(kind, BoxKind::kConfirmFile);
  EXPECT_EQ(folder.DataNames(), Names{"Crustora.CFG"});
  EXPECT_EQ(folder.ReadData("Crustora.CFG"),
            Bytes(store.config_image.begin(), store.config_image.end()));
}

struct Scenario {
  const char* what;
  std::function<void(const ProgramFolder&)> lay;
};

void LayDataFilesOf(const ProgramFolder& folder, std::uint32_t serial) {
  ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {serial, serial, serial}));
  fs::remove(folder.data() / "Crustora.CFG");
}

// Rule 4: where there is no configuration, the power failing at any call of
// the new store, or just after it, leaves none, or exactly the whole record
// of the new store, never an empty, short or other one; and the next start
// sets up the store as if the run had not been.
TEST(PowerCut, ANewConfigurationAppearsWholeOrNotAtAll) {
  const std::vector<Scenario> scenarios{
      {"a fresh installation", [](const ProgramFolder&) {}},
      {"data files without a configuration",
       [](const ProgramFolder& folder) { LayDataFilesOf(folder, 500); }},
      {"data files without a configuration, and an ended run's empty file",
       [](const ProgramFolder& folder) {
         LayDataFilesOf(folder, 500);
         folder.WriteData("Crustora.CFG.new00", {});
       }},
  };
  for (const Scenario& scenario : scenarios) {
    Bytes whole;
    std::size_t calls = 0;
    {
      ProgramFolder folder;
      scenario.lay(folder);
      calls = RunCutAt(folder, Check, std::nullopt);
      whole = folder.ReadData("Crustora.CFG");
    }
    ASSERT_EQ(whole.size(), kRecordSize) << scenario.what;
    for (std::size_t cut = 1; cut <= calls + 1; ++cut) {
      SCOPED_TRACE(std::string(scenario.what) + ", the power cut at call " + std::to_string(cut));
      ProgramFolder folder;
      scenario.lay(folder);
      RunCutAt(folder, Check, cut);

      if (folder.HasData("Crustora.CFG")) {
        EXPECT_EQ(folder.ReadData("Crustora.CFG"), whole);
      }
      ExpectTheNextStartSetsUpTheStore(folder);
    }
  }
}

// Rule 8: a configuration of serial 0 is written in place, after the data
// files the user let go. No call puts those deletions on the disk, so a
// power cut at any call, or just after the run, leaves the store as it was,
// never the new record beside the old data files, whose serial would then
// stop every start. The next start sets up the store again.
TEST(PowerCut, ANewStoreInPlaceIsNeverKeptBesideTheOldDataFiles) {
  const auto lay = [](const ProgramFolder& folder) {
    ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {0, 500, 500}));
  };
  std::size_t calls = 0;
  {
    ProgramFolder folder;
    lay(folder);
    calls = RunCutAt(folder, Check, std::nullopt);
  }
  for (std::size_t cut = 1; cut <= calls + 1; ++cut) {
    SCOPED_TRACE("the power cut at call " + std::to_string(cut));
    ProgramFolder folder;
    lay(folder);
    const std::map<std::string, Stored> before = DataOf(folder);
    RunCutAt(folder, Check, cut);

    EXPECT_EQ(DataOf(folder), before);
    ExpectTheNextStartSetsUpTheStore(folder);
  }
}

// A removal answered Yes deletes the seven files and says "Sample Data
// Removed!", and no call puts the deletions on the disk: a power cut at any
// call, or just after the run, gives the sample back whole, and the next
// start offers it for removal again.
TEST(PowerCut, ARemovalCutShortGivesTheSampleBackWhole) {
  std::size_t calls = 0;
  {
    ProgramFolder folder;
    ASSERT_TRUE(tools::WriteSampleStore(folder.data()));
    calls = RunCutAt(folder, WholeRun, std::nullopt);
  }
  for (std::size_t cut = 1; cut <= calls + 1; ++cut) {
    SCOPED_TRACE("the power cut at call " + std::to_string(cut));
    ProgramFolder folder;
    ASSERT_TRUE(tools::WriteSampleStore(folder.data()));
    const std::map<std::string, Stored> before = DataOf(folder);
    RunCutAt(folder, WholeRun, cut);

    EXPECT_EQ(DataOf(folder), before);
    const std::size_t boxes_before = folder.boxes().shown().size();
    for (int i = 0; i < 2; ++i) folder.boxes().Answer(kIdYes);
    EXPECT_EQ(app::RunUtility(folder.os()), 0);
    EXPECT_EQ(KindsFrom(folder, boxes_before),
              (std::vector<BoxKind>{BoxKind::kRemoveConfirm, BoxKind::kDone}));
    EXPECT_EQ(folder.DataNames(), Names{});
  }
}

}  // namespace
}  // namespace crustora::invariants
