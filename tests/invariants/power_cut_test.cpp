// Whole runs cut short by a power cut during each of their calls, and just
// after their last, in every state the disk may then be in
// (support/power_cut.h): any part of the changes not yet put on the disk
// kept, as a file system may choose. Each state, and the next start on it,
// is judged by the invariants' checker (invariants/checker.h), as every run
// of the invariants is: among its rules, a box shown before the cut still
// true, a configuration that is none or one whole record, a store that the
// next start uses, and no other file changed, as the safety rules
// (docs/safety-rules.md) on a new configuration and on the removal of the
// sample have it. Each test prints, per scenario, how many states it tried.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/run_utility.h"
#include "invariants/checker.h"
#include "invariants/recording_boxes.h"
#include "sample_store.h"
#include "startup/startup_check.h"
#include "store/store.h"
#include "support/fault_injection.h"
#include "support/files.h"
#include "support/forwarding.h"
#include "support/power_cut_file_system.h"
#include "support/program_folder.h"

namespace crustora::invariants {
namespace {

namespace fs = std::filesystem;
using platform::kIdYes;
using test::ProgramFolder;
using Bytes = std::vector<std::uint8_t>;
using Keep = std::vector<bool>;
using Needs = std::vector<std::optional<std::size_t>>;

// A file of the shop's beside the store, which no state may change.
constexpr std::string_view kShopFile = "Notes.TXT";
const Bytes kShopBytes{'o', 'p', 'e', 'n', ' ', '9', '-', '5'};

// How many of the states a power cut may leave are tried.
struct Breadth {
  std::size_t every_state = 8;  // every subset of at most this many changes
  bool pairs = true;            // beyond them, each pair of changes too
  std::size_t sampled = 32;     // and this many subsets drawn
};

// Natively, the whole breadth. Under Wine, where a run costs some ten times
// more, every subset of at most four changes, and beyond that each change
// kept alone and dropped alone.
#ifdef _WIN32
constexpr Breadth kBreadth{4, false, 0};
#else
constexpr Breadth kBreadth{};
#endif

// Every state a power cut may leave of `pending` changes: every subset
// where they are few; beyond that all kept, none kept, each dropped alone,
// each kept alone, and for each pair the later kept and the earlier dropped
// (what came before the later kept, what came after it dropped), and a
// sample drawn with a fixed seed.
std::vector<Keep> StatesOf(std::size_t pending, const Breadth& breadth = kBreadth) {
  std::vector<Keep> states;
  if (pending <= breadth.every_state) {
    for (std::size_t bits = 0; bits < (std::size_t{1} << pending); ++bits) {
      Keep keep(pending);
      for (std::size_t i = 0; i < pending; ++i) keep[i] = ((bits >> i) & 1U) != 0;
      states.push_back(keep);
    }
    return states;
  }
  states.emplace_back(pending, true);
  states.emplace_back(pending, false);
  for (std::size_t i = 0; i < pending; ++i) {
    Keep dropped(pending, true);
    dropped[i] = false;
    states.push_back(dropped);
    Keep kept(pending, false);
    kept[i] = true;
    states.push_back(kept);
  }
  for (std::size_t later = 1; breadth.pairs && later < pending; ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      Keep keep(pending, false);
      for (std::size_t i = 0; i <= later; ++i) keep[i] = i != earlier;
      states.push_back(keep);
    }
  }
  std::mt19937 random(static_cast<std::mt19937::result_type>(20261218 + pending));
  std::bernoulli_distribution coin(0.5);
  for (std::size_t n = 0; n < breadth.sampled; ++n) {
    Keep keep(pending);
    for (std::size_t i = 0; i < pending; ++i) keep[i] = coin(random);
    states.push_back(keep);
  }
  return states;
}

// A file whose flush puts nothing on the disk, and says it did.
class UnflushedFile : public platform::File {
 public:
  explicit UnflushedFile(std::unique_ptr<platform::File> inner) : inner_(std::move(inner)) {}
  platform::Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer,
                          std::size_t& read) override {
    return inner_->ReadAt(offset, buffer, read);
  }
  platform::Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                           std::size_t& written) override {
    return inner_->WriteAt(offset, data, written);
  }
  platform::Status Size(std::uint64_t& size) override { return inner_->Size(size); }
  platform::Status Flush() override { return platform::Status::kOk; }
  platform::Status Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<platform::File> inner_;
};

// A file system whose flushes, of files or of folders' names, put nothing
// on the disk, and say they did.
class FlushesNothing : public test::ForwardingFileSystem {
 public:
  FlushesNothing(platform::FileSystem& target, bool files, bool folders)
      : ForwardingFileSystem(target), files_(files), folders_(folders) {}

  platform::Status OpenFile(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::File>& file) override {
    const platform::Status status = target().OpenFile(path, mode, file);
    if (files_ && file != nullptr) file = std::make_unique<UnflushedFile>(std::move(file));
    return status;
  }
  platform::Status FlushFolder(const std::string& folder) override {
    if (!folders_) return target().FlushFolder(folder);
    return Exist(folder + "NUL") != 0 ? platform::Status::kOk : platform::Status::kPathNotFound;
  }

 private:
  bool files_;
  bool folders_;
};

// The real file system without its waits for the disk: the model above it
// stands in for the disk, so a flush need only be promised. Thousands of
// runs so cost what their calls cost, not a wait for the disk each.
class WithoutTheDisk : public FlushesNothing {
 public:
  explicit WithoutTheDisk(platform::FileSystem& target) : FlushesNothing(target, true, true) {}
};

// A run changed to flush the names of DATA before its last deletion, that of
// the configuration, instead of after it: the flush the program asks for
// next puts nothing more on the disk.
class FlushesBeforeTheLastDeletion : public test::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  platform::Status DeleteFile(const std::string& path) override {
    if (path.ends_with("Crustora.CFG")) {
      (void)target().FlushFolder(path.substr(0, path.find_last_of("\\/") + 1));
      flushed_early_ = true;
    }
    return target().DeleteFile(path);
  }
  platform::Status FlushFolder(const std::string& folder) override {
    if (!flushed_early_) return target().FlushFolder(folder);
    flushed_early_ = false;
    return platform::Status::kOk;
  }

 private:
  bool flushed_early_ = false;
};

// What a scenario changes between the run and the disk: a file system over
// the disk, for the run to make its calls to through the injector.
using Change = std::function<std::unique_ptr<platform::FileSystem>(platform::FileSystem& disk)>;

struct Scenario {
  const char* what;
  std::function<void(const ProgramFolder&)> lay;
  Change changed;  // none: the program and the disk as they are
};

// The folder the program sees as its data folder, as it spells it.
std::string DataFolderOf(const ProgramFolder& folder) {
  const std::string exe = folder.ExecutablePath();
  const std::size_t last = exe.find_last_of("\\/");
  return exe.substr(0, last + 1) + "DATA" + exe[last];
}

struct Tally {
  bool sound = true;  // each broken state is a failure of the test
  std::size_t cuts = 0;
  std::size_t states = 0;
  std::size_t broken = 0;
  std::map<std::string, std::size_t> why;
  Tree before;  // the folder each run of the scenario starts from
};

// Runs `scenario` (the whole run, every box answered Yes) with the power
// failing during call `cut`, or just after the run's last call when it
// makes fewer, keeping `keep` of what was pending, then the next start, and
// judges the state with the invariants' checker. Returns the calls the run
// made and, of each change pending at the cut, the one it changes nothing
// without; `clean`, when given, receives the run's log and boxes.
std::pair<std::size_t, Needs> RunOnce(const Scenario& scenario, std::size_t cut, const Keep& keep,
                                      Tally* tally, RunRecord* clean = nullptr) {
  ProgramFolder folder;
  scenario.lay(folder);
  // Beside a store's files (a fresh installation has no DATA to put it in).
  if (fs::is_directory(folder.data())) folder.WriteData(kShopFile, kShopBytes);
  RunRecord run;
  run.data_folder = DataFolderOf(folder);
  // Laid out alike for every run of the scenario: taken once.
  if (tally != nullptr && tally->before.empty()) {
    tally->before = Snapshot(folder.root(), folder.real_fs());
  }
  folder.NewRun();
  WithoutTheDisk fast(folder.fs());
  test::PowerCutFileSystem disk(fast);
  const std::unique_ptr<platform::FileSystem> changed =
      scenario.changed ? scenario.changed(disk) : nullptr;
  test::FaultInjectingFileSystem injector(changed != nullptr ? *changed : disk);
  injector.Arm({std::nullopt, cut, test::FaultEffect::kPowerCut});
  injector.CutDuringTheCall(true);
  disk.Follow(injector);
  disk.ChooseKept([&keep](std::size_t /*pending*/) { return keep; });
  // Every question answered Yes.
  RecordingBoxes boxes(&injector, {}, platform::kIdYes);
  try {
    run.exit_code = app::RunUtility({injector, boxes, folder.clock()});
    injector.CutPower();
  } catch (const test::RunEnded&) {
    run.ended = true;
  } catch (...) {
    run.escaped = true;
  }
  const std::size_t calls = injector.calls();
  const Needs needs = disk.needs_at_cut();
  const std::size_t pending = needs.size();
  folder.NewRun();
  if (clean != nullptr) {
    clean->log = injector.log();
    clean->boxes = boxes.Take();
  }
  if (tally == nullptr) return {calls, needs};
  // The call the power failed during was made: it stays in the log.
  run.log = injector.log();
  run.boxes = boxes.Take();
  run.fault_fired = true;
  run.call_limit_reached = injector.limit_reached();
  run.box_limit_reached = boxes.limit_reached();
  run.before = tally->before;
  run.after = Snapshot(folder.root(), folder.real_fs());
  // The next start, every box answered Yes.
  {
    NextStart next;
    RecordingBoxes next_boxes(nullptr, {}, platform::kIdYes);
    WithoutTheDisk next_fs(folder.fs());
    store::Store store(next_fs);
    startup::StartupState state;
    next.checked = startup::StartupCheck({next_fs, next_boxes, folder.clock()}, store, state);
    next.boxes = next_boxes.Take();
    next.configured = folder.HasData("Crustora.CFG");
    run.next_start = std::move(next);
  }
  const std::vector<std::string> violations = Check(run);
  ++tally->states;
  if (!violations.empty()) {
    ++tally->broken;
    ++tally->why[violations.front()];
    if (!tally->sound) return {calls, needs};
    std::string text;
    for (const std::string& v : violations) text += "\n  " + v;
    ADD_FAILURE() << scenario.what << ", the power cut during call " << cut << ", "
                  << std::count(keep.begin(), keep.end(), true) << " of " << pending
                  << " pending changes kept:" << text;
  }
  return {calls, needs};
}

// Every state of every cut of `scenario`; prints how many were tried. A
// scenario that changes the program or the disk is expected to break: it
// is tried from its last cut point back, until a state is broken.
Tally EveryState(const Scenario& scenario) {
  RunRecord clean;
  const std::size_t calls = RunOnce(scenario, 0, {}, nullptr, &clean).first;
  // A call that neither changes nor promises anything (an open that makes
  // no file, a search, a read, a close) after another such call, with no box
  // between them: a cut during it leaves what a cut during the one before
  // it leaves, and is not tried again.
  const auto changes_nothing = [&clean](std::size_t call) {
    const test::FsEvent& event = clean.log.at(call - 1);
    switch (event.call) {
      case test::FsCall::kExist:
      case test::FsCall::kFind:
      case test::FsCall::kRead:
      case test::FsCall::kSize:
      case test::FsCall::kClose:
      case test::FsCall::kList:
      case test::FsCall::kLock:
        return true;
      case test::FsCall::kOpen:
        return !event.created;
      default:
        return false;
    }
  };
  const auto repeats = [&](std::size_t cut) {
    return cut >= 2 && cut <= calls && changes_nothing(cut) && changes_nothing(cut - 1) &&
           std::none_of(clean.boxes.begin(), clean.boxes.end(),
                        [cut](const BoxShown& box) { return box.at == cut - 1; });
  };
  Tally tally;
  tally.sound = !scenario.changed;
  tally.cuts = calls + 1;
  for (std::size_t n = 0; n <= calls && (tally.sound || tally.broken == 0); ++n) {
    const std::size_t cut = tally.sound ? n + 1 : calls + 1 - n;
    if (repeats(cut)) continue;
    // The run with none of the changes kept tells which were pending. A
    // change kept without the one it needs is dropped: the same state.
    const Needs needs = RunOnce(scenario, cut, {}, &tally).second;
    std::set<Keep> tried{Keep(needs.size(), false)};
    for (Keep keep : StatesOf(needs.size())) {
      for (std::size_t i = 0; i < keep.size(); ++i) {
        if (keep[i] && needs[i].has_value() && !keep[*needs[i]]) keep[i] = false;
      }
      if (tried.insert(keep).second) RunOnce(scenario, cut, keep, &tally);
    }
  }
  std::cout << "power cut: " << scenario.what << ": " << calls + 1 << " cut points, "
            << tally.states << " states tried, " << tally.broken << " broken" << std::endl;
  for (const auto& [why, count] : tally.why) std::cout << "  " << count << ": " << why << std::endl;
  return tally;
}

// Every state of every cut of `scenario` sound, and more states tried than
// cut points: some cuts had changes pending, kept and lost.
void ExpectSound(const Scenario& scenario) {
  const Tally tally = EveryState(scenario);
  EXPECT_EQ(tally.broken, 0U) << scenario.what;
  EXPECT_GT(tally.states, tally.cuts) << scenario.what;
}

void LayDataFilesOf(const ProgramFolder& folder, std::uint32_t serial) {
  ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {serial, serial, serial}));
  fs::remove(folder.data() / "Crustora.CFG");
}

void LayFreshInstallation(const ProgramFolder& /*folder*/) {}
void LayDataFilesWithoutConfiguration(const ProgramFolder& folder) { LayDataFilesOf(folder, 500); }
// A shop's record of serial 0, with bytes of its own in every sector, which
// a new store's record does not have.
void LayStoreOfSerial0(const ProgramFolder& folder) {
  ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {0, 500, 500}));
  Bytes record = folder.ReadData("Crustora.CFG");
  for (const std::size_t offset : {500U, 1000U, 1500U, 2000U}) record.at(offset) = 0x5A;
  folder.WriteData("Crustora.CFG", record);
}
void LaySample(const ProgramFolder& folder) { ASSERT_TRUE(tools::WriteSampleStore(folder.data())); }

// Rule 4: where there is no configuration, a power cut during any call of
// the run, or just after it, leaves none or exactly the new store's whole
// record; the next start uses it or sets the store up as if the run had not
// been; and once the run goes on past the new store, the store is there.
TEST(PowerCut, ANewConfigurationAppearsWholeOrNotAtAll) {
  ExpectSound({"a fresh installation", LayFreshInstallation, {}});
  ExpectSound({"six data files and no configuration", LayDataFilesWithoutConfiguration, {}});
}

// Rule 8: a configuration of serial 0 is written in place, after the data
// files the user let go, whose deletions are on the disk before the record
// is written: no state keeps the new record beside the old data files,
// whose serial would stop every start.
TEST(PowerCut, ANewStoreInPlaceIsNeverKeptBesideTheOldDataFiles) {
  ExpectSound({"a new store written in place over serial 0", LayStoreOfSerial0, {}});
}

// A removal answered Yes shows "Sample Data Removed!" once the deletions are
// on the disk: no state after that box gives any of the sample back, and a
// state before it leaves a store the next start uses or offers again.
TEST(PowerCut, ARemovalIsOnTheDiskBeforeItIsShown) {
  ExpectSound({"the sample removed", LaySample, {}});
}

// The model keeps its teeth: the same runs over a disk that keeps fewer of
// its promises, or with the program's flush moved, leave a state that the
// checker reports broken.
TEST(PowerCut, CatchesEachChangedBehaviour) {
  const Change folder_flush = [](platform::FileSystem& disk) {
    return std::make_unique<FlushesNothing>(disk, false, true);
  };
  const Change file_flush = [](platform::FileSystem& disk) {
    return std::make_unique<FlushesNothing>(disk, true, false);
  };
  const Change early_flush = [](platform::FileSystem& disk) {
    return std::make_unique<FlushesBeforeTheLastDeletion>(disk);
  };
  const std::vector<Scenario> changed{
      {"the sample removed, a folder flush doing nothing", LaySample, folder_flush},
      {"a new store in place, a folder flush doing nothing", LayStoreOfSerial0, folder_flush},
      {"a fresh installation, a file flush doing nothing", LayFreshInstallation, file_flush},
      {"the sample removed, DATA flushed before the last deletion", LaySample, early_flush},
  };
  for (const Scenario& scenario : changed) {
    EXPECT_GT(EveryState(scenario).broken, 0U) << scenario.what;
  }
}

// The states a file system may keep: every subset of a few changes, and
// beyond eight the checks of each change and each pair and a fixed sample.
TEST(PowerCut, StatesOfThePendingChanges) {
  const Breadth whole;
  EXPECT_EQ(StatesOf(0, whole), std::vector<Keep>{Keep{}});
  EXPECT_EQ(StatesOf(2, whole),
            (std::vector<Keep>{{false, false}, {true, false}, {false, true}, {true, true}}));
  EXPECT_EQ(StatesOf(8, whole).size(), 256U);
  // 9 changes: all, none, 9 dropped alone, 9 kept alone, 36 pairs, 32 drawn.
  const std::vector<Keep> nine = StatesOf(9, whole);
  ASSERT_EQ(nine.size(), 2U + 9U + 9U + 36U + 32U);
  // The pair (earlier 0, later 2): 1 and 2 kept, 0 and what follows 2 dropped.
  EXPECT_NE(std::find(nine.begin(), nine.end(),
                      Keep{false, true, true, false, false, false, false, false, false}),
            nine.end());
  EXPECT_EQ(StatesOf(9, whole), nine);  // the same draw every time
  // The narrower breadth: 5 changes, all, none, each dropped and kept alone.
  EXPECT_EQ(StatesOf(5, Breadth{4, false, 0}).size(), 2U + 5U + 5U);
}

}  // namespace
}  // namespace crustora::invariants
