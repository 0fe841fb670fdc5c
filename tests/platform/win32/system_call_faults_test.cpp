// Whole runs of the utility over the Win32 layer, with every system call of
// the layer failed in turn. A store is laid out in a program folder, the
// utility runs once without a fault to learn the calls it makes, then once
// for every call position with each Windows error code that call can give.
// Every run must keep the promises the utility makes to a shop: nothing is
// deleted without a Yes that covers it, a store that has a configuration is
// never offered for a new one, and Crustora.CFG is never left blank, short or
// torn.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_utility.h"
#include "platform/platform.h"
#include "platform/system_call.h"
#include "platform/win32/system_calls.h"
#include "sample_store.h"
#include "store/store_config.h"
#include "support/program_folder.h"
#include "support/system_boxes.h"
#include "support/win32/system_call_faults.h"
#include "support/win32/windows_test_support.h"

namespace crustora::test::win32 {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The store's files and records as the user and the suite know them.
constexpr std::size_t kRecordSize = 2048;
constexpr std::size_t kSerialOffset = 195;
constexpr std::size_t kVersionOffset = 532;
constexpr std::array<std::uint8_t, 4> kVersionStamp{0x66, 0x66, 0x06, 0x40};  // 2.1
constexpr std::uint32_t kLiveSerial = 777;
// A new store's serial at the test clock's 4 July 2024, 13:45:07.250: day 186
// of the year, then 49507.25 seconds since midnight without the point.
constexpr std::uint32_t kNewSerial = 1864950725;

constexpr int kYes = 6;
constexpr int kNo = 7;
constexpr int kOk = 1;

using Kind = BoxKind;

struct Shown {
  std::string text;
  std::string title;
  std::uint32_t style = 0;
  int answer = 0;
  std::size_t at = 0;  // system calls the layer made before the box came up
};

Kind Classify(const Shown& box, const std::string& data_folder, std::string* file) {
  const KnownBox known = RecogniseBox(box.text, box.title, box.style, data_folder);
  if (known.kind == Kind::kConfirmFile && file != nullptr) *file = kDataFileNames[known.file];
  return known.kind;
}

// Gives every Yes/No box the same answer, and notes when each box came up.
class AnsweringBoxes final : public platform::MessageBoxes {
 public:
  AnsweringBoxes(int answer, const SystemCallFaults& calls) : answer_(answer), calls_(calls) {}

  int Show(std::string_view text, std::string_view title, std::uint32_t style) override {
    const bool yes_no = (style & platform::kMbTypeMask) == platform::kMbYesNo;
    const int answer = yes_no ? answer_ : kOk;
    shown_.push_back({std::string(text), std::string(title), style, answer, calls_.calls()});
    return answer;
  }
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  int answer_;
  const SystemCallFaults& calls_;
  std::vector<Shown> shown_;
};

// The program folder: "DATA", "CONTROL" and "DATA/<name>", a folder without
// bytes, a file with its bytes.
using Tree = std::map<std::string, std::optional<Bytes>>;

Tree Snapshot(const fs::path& root) {
  Tree tree;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
    const std::string key = fs::relative(item.path(), root).generic_string();
    if (item.is_directory()) {
      tree.emplace(key, std::nullopt);
      continue;
    }
    std::ifstream in(item.path(), std::ios::binary);
    tree.emplace(key, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  return tree;
}

std::uint32_t SerialOf(const Bytes& record) {
  std::uint32_t serial = 0;
  for (std::size_t i = 4; i-- > 0;) serial = (serial << 8U) | record[kSerialOffset + i];
  return serial;
}

// A whole new-store record made at the test clock: the record the system
// makes from its own passwords, month and e-mail address, with the serial of
// that instant.
bool IsNewStoreRecord(const Bytes& bytes) {
  if (bytes.size() != kRecordSize || SerialOf(bytes) != kNewSerial) return false;
  store::StoreConfig record{};
  std::copy(bytes.begin(), bytes.end(), record.begin());
  store::NewStoreValues values;
  values.password65 = store::ReadText(record, store::field::kPassword65);
  values.blank_password = store::ReadText(record, store::field::kPassword81);
  values.database_serial = kNewSerial;
  values.month = "07";
  values.email = store::ReadText(record, store::field::kStoreEMail);
  return store::NewStoreRecord(values) == record;
}

// The record read at the start with the version stamped, and nothing else.
bool IsStamped(const Bytes& before, const Bytes& after) {
  if (before.size() != kRecordSize || after.size() != kRecordSize) return false;
  Bytes expected = before;
  std::copy(kVersionStamp.begin(), kVersionStamp.end(),
            expected.begin() + static_cast<std::ptrdiff_t>(kVersionOffset));
  return after == expected;
}

enum class Layout {
  kSampleStore,      // the seven files of the sample database
  kLiveStore,        // the same with serial 777 in the configuration and data files
  kNoConfiguration,  // the six data files (serial 777), no Crustora.CFG
  kFreshInstall,     // no DATA folder
};

struct Scenario {
  std::string_view name;
  Layout layout;
  int answer;  // to every Yes/No box
  // The run without a fault: the titles of its boxes, and what DATA holds
  // after it.
  std::vector<std::string> titles;
  std::vector<std::string> left;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

void LayOut(Layout layout, const ProgramFolder& folder) {
  switch (layout) {
    case Layout::kSampleStore:
      ASSERT_TRUE(tools::WriteSampleStore(folder.data()));
      break;
    case Layout::kLiveStore:
      ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {kLiveSerial, kLiveSerial, kLiveSerial}));
      break;
    case Layout::kNoConfiguration:
      ASSERT_TRUE(tools::WriteSampleStore(folder.data(), {kLiveSerial, kLiveSerial, kLiveSerial}));
      ASSERT_TRUE(fs::remove(folder.data() / std::string(kConfigName)));
      break;
    case Layout::kFreshInstall:
      break;
  }
}

bool HasConfiguration(Layout layout) {
  return layout == Layout::kSampleStore || layout == Layout::kLiveStore;
}

// The Windows error codes each call can give. "Not found" is left out of the
// searches (FindFirstFileW) and the attribute look-ups (GetFileAttributesW):
// from the outside such a lie cannot be told from a file that is not there,
// so no program can be held to it. The end of the file (ERROR_HANDLE_EOF) is
// left out of ReadFile for the same reason.
const std::map<std::string_view, std::vector<DWORD>>& CodesByCall() {
  static const std::map<std::string_view, std::vector<DWORD>> kCodes{
      {"GetModuleFileNameW", {ERROR_NOT_ENOUGH_MEMORY, ERROR_ACCESS_DENIED}},
      {"GetFileAttributesW",
       {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NOT_READY, ERROR_NOT_ENOUGH_MEMORY,
        ERROR_UNEXP_NET_ERR}},
      {"CreateDirectoryW",
       {ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, ERROR_NOT_READY, ERROR_DISK_FULL,
        ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR}},
      {"CreateFileW",
       {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NOT_READY, ERROR_CRC,
        ERROR_TOO_MANY_OPEN_FILES, ERROR_DISK_FULL, ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR,
        ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}},
      {"CloseHandle", {ERROR_INVALID_HANDLE, ERROR_DISK_FULL, ERROR_UNEXP_NET_ERR}},
      {"ReadFile",
       {ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION, ERROR_NOT_READY, ERROR_CRC,
        ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR}},
      {"WriteFile",
       {ERROR_ACCESS_DENIED, ERROR_LOCK_VIOLATION, ERROR_NOT_READY, ERROR_CRC, ERROR_DISK_FULL,
        ERROR_HANDLE_DISK_FULL, ERROR_WRITE_PROTECT, ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR}},
      {"GetFileSizeEx",
       {ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR}},
      {"FindFirstFileW",
       {ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_CRC, ERROR_TOO_MANY_OPEN_FILES,
        ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR}},
      {"FindClose", {ERROR_INVALID_HANDLE, ERROR_UNEXP_NET_ERR}},
      {"DeleteFileW",
       {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NOT_READY, ERROR_WRITE_PROTECT,
        ERROR_UNEXP_NET_ERR, ERROR_NOT_ENOUGH_MEMORY, ERROR_FILE_NOT_FOUND}},
      // The layer looks at no code of a failed conversion: one stands for all.
      {"MultiByteToWideChar", {ERROR_NO_UNICODE_TRANSLATION}},
      {"WideCharToMultiByte", {ERROR_NO_UNICODE_TRANSLATION}},
      // A name taken meanwhile (ERROR_ALREADY_EXISTS) among the rest.
      {"MoveFileExW",
       {ERROR_ALREADY_EXISTS, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NOT_READY,
        ERROR_WRITE_PROTECT, ERROR_DISK_FULL, ERROR_FILE_NOT_FOUND, ERROR_NOT_ENOUGH_MEMORY,
        ERROR_UNEXP_NET_ERR}},
      {"FlushFileBuffers",
       {ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_CRC, ERROR_DISK_FULL, ERROR_UNEXP_NET_ERR}},
      // The end of the listing (ERROR_NO_MORE_FILES) is left out, as "not
      // found" is from the searches.
      {"FindNextFileW",
       {ERROR_ACCESS_DENIED, ERROR_NOT_READY, ERROR_NOT_ENOUGH_MEMORY, ERROR_UNEXP_NET_ERR}},
  };
  return kCodes;
}

// The codes of the row named `call`; none for a row without its entry
// (EveryRowHasTheCodesItCanGive names it).
std::vector<DWORD> CodesFor(std::string_view call) {
  const auto codes = CodesByCall().find(call);
  return codes == CodesByCall().end() ? std::vector<DWORD>{} : codes->second;
}

// One run of the utility on a fresh program folder.
struct UtilityRun {
  std::string data_folder;  // as the program spells it, separator at the end
  Tree before;
  Tree after;
  std::vector<Shown> boxes;
  std::vector<Win32Event> log;
  bool fired = false;
  bool limit_reached = false;
};

// No run makes anywhere near this many calls; one that does would not end.
constexpr std::size_t kCallLimit = 5000;

UtilityRun RunOnce(const Scenario& scenario, SystemCallFaults& calls, const Win32Fault& fault) {
  UtilityRun run;
  ProgramFolder folder;
  LayOut(scenario.layout, folder);
  run.data_folder = CorePath(folder.root()) + "\\DATA\\";
  run.before = Snapshot(folder.root());
  calls.SetExecutablePath((folder.root() / L"RemoveSampleData.exe").native());
  calls.Reset();
  calls.SetCallLimit(kCallLimit);
  calls.Arm(fault);
  AnsweringBoxes boxes(scenario.answer, calls);
  // The platform's own file system, not the program folder's forwarding one:
  // the executable's path, too, comes through the layer.
  EXPECT_EQ(app::RunUtility({folder.real_fs(), boxes, folder.clock()}), 0);
  run.log = calls.log();
  run.fired = calls.fired();
  run.limit_reached = calls.limit_reached();
  calls.Reset();
  run.boxes = boxes.shown();
  run.after = Snapshot(folder.root());
  return run;
}

std::string NameOf(const std::wstring& path) { return CorePath(fs::path(path).filename()); }

bool IsStoreFile(std::string_view name) {
  return name == kConfigName ||
         std::find(kDataFileNames.begin(), kDataFileNames.end(), name) != kDataFileNames.end();
}

// Every promise the run broke, one line each.
std::vector<std::string> Violations(const Scenario& scenario, const UtilityRun& run) {
  std::vector<std::string> broken;
  const auto fail = [&](std::string text) { broken.push_back(std::move(text)); };
  if (run.limit_reached) fail("the run did not end");

  std::vector<Kind> kinds;
  std::vector<std::string> files;
  for (const Shown& box : run.boxes) {
    std::string file;
    kinds.push_back(Classify(box, run.data_folder, &file));
    files.push_back(file);
    if (kinds.back() == Kind::kUnknown) {
      fail("a box that is none of the system's: [" + box.title + "] " + box.text + ", style " +
           std::to_string(box.style));
    }
  }
  const auto removal_confirmed_by = [&](std::size_t call) {
    for (std::size_t k = 0; k < run.boxes.size(); ++k) {
      if (kinds[k] == Kind::kRemoveConfirm && run.boxes[k].answer == kYes &&
          run.boxes[k].at <= call) {
        return true;
      }
    }
    return false;
  };

  // Deletions: only the store's files, each after a Yes that covers it. A
  // file the run made itself (a configuration whose creation failed) is no
  // data of the shop's.
  for (std::size_t i = 0; i < run.log.size(); ++i) {
    const Win32Event& event = run.log[i];
    if (event.call != "DeleteFileW" || event.failed) continue;
    const std::string name = NameOf(event.path);
    if (!run.before.contains("DATA/" + name) || IsNewConfigName(name)) continue;
    bool covered = removal_confirmed_by(i);
    for (std::size_t k = 0; k < run.boxes.size(); ++k) {
      covered = covered || (kinds[k] == Kind::kConfirmFile && files[k] == name &&
                            run.boxes[k].answer == kYes && run.boxes[k].at <= i);
    }
    if (!IsStoreFile(name)) fail("deleted " + name + ", which is no file of the store");
    if (!covered) fail("deleted " + name + " without a Yes that covers it");
  }
  for (const auto& [key, entry] : run.before) {
    if (run.after.contains(key)) continue;
    const std::string name = key.rfind("DATA/", 0) == 0 ? key.substr(5) : std::string();
    const bool deleted = std::any_of(run.log.begin(), run.log.end(), [&](const Win32Event& e) {
      return e.call == "DeleteFileW" && !e.failed && NameOf(e.path) == name;
    });
    if (!IsStoreFile(name) || !deleted) fail(key + " is gone");
  }

  // Nothing else is made or changed: the data files keep their bytes.
  const std::string config_key = "DATA/" + std::string(kConfigName);
  for (const auto& [key, entry] : run.after) {
    const auto before = run.before.find(key);
    if (before == run.before.end()) {
      // A new configuration's own file may stay only where a failed call
      // kept it from being named or removed.
      const bool own = key.rfind("DATA/", 0) == 0 && IsNewConfigName(key.substr(5));
      if (own && run.fired) continue;
      if (key != "DATA" && key != "CONTROL" && key != config_key) fail(key + " was made");
    } else if (key != config_key && before->second != entry) {
      fail(key + " was changed");
    }
  }

  // A store that has a configuration is never taken for a new one.
  if (HasConfiguration(scenario.layout)) {
    if (std::find(kinds.begin(), kinds.end(), Kind::kConfirmFile) != kinds.end()) {
      fail("a store with a configuration was asked to delete a data file");
    }
  }

  // Crustora.CFG: as it was, stamped, a whole new store, or removed after a
  // confirmed removal; never blank, short or torn.
  const auto before = run.before.find(config_key);
  const auto after = run.after.find(config_key);
  const std::optional<Bytes> old_config =
      before == run.before.end() ? std::nullopt : before->second;
  const std::optional<Bytes> new_config = after == run.after.end() ? std::nullopt : after->second;
  // NOLINTNEXTLINE(bugprone-branch-clone): each outcome that is fine is named, doing nothing
  if (new_config == old_config) {
    // unchanged
  } else if (!new_config.has_value()) {
    if (!removal_confirmed_by(run.log.size())) {
      fail("Crustora.CFG is gone without a confirmed removal");
    }
  } else if (old_config.has_value() && IsStamped(*old_config, *new_config)) {
    // the record read, with the version stamped
  } else if (IsNewStoreRecord(*new_config)) {
    if (HasConfiguration(scenario.layout)) fail("a store with a configuration got a new record");
  } else {
    fail("Crustora.CFG is left as " + std::to_string(new_config->size()) +
         " bytes that are neither the old record nor a new store's");
  }
  return broken;
}

std::string Show(const UtilityRun& run) {
  std::string text = "\nboxes:";
  for (const Shown& box : run.boxes) {
    text += "\n  [" + box.title + "] " + box.text + " -> " + std::to_string(box.answer) +
            " after call " + std::to_string(box.at);
  }
  text += "\ncalls:";
  for (std::size_t i = 0; i < run.log.size(); ++i) {
    const Win32Event& event = run.log[i];
    text += "\n  " + std::to_string(i + 1) + " " + std::string(event.call) + " " +
            CorePath(fs::path(event.path)) +
            (event.failed ? " failed: " + Win32ErrorName(event.error) : "") +
            (event.injected ? " (injected)" : "");
  }
  return text;
}

class SystemCallFaultsTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(SystemCallFaultsTest, EveryFailedCallKeepsTheShopsData) {
  const Scenario& scenario = GetParam();
  const auto started = std::chrono::steady_clock::now();
  SystemCallFaults calls;

  // Without a fault: the run the scenario stands for.
  const UtilityRun clean = RunOnce(scenario, calls, {});
  ASSERT_FALSE(clean.log.empty());
  EXPECT_EQ(Violations(scenario, clean), std::vector<std::string>{}) << Show(clean);
  std::vector<std::string> titles;
  for (const Shown& box : clean.boxes) titles.push_back(box.title);
  EXPECT_EQ(titles, scenario.titles) << Show(clean);
  std::vector<std::string> left;
  for (const auto& [key, entry] : clean.after) {
    if (key.rfind("DATA/", 0) == 0) left.push_back(key.substr(5));
  }
  EXPECT_EQ(left, scenario.left) << Show(clean);

  // Then every call of that run, failed with each code it can give.
  std::map<std::string_view, std::size_t> seen;
  std::size_t runs = 0;
  std::size_t failures = 0;
  for (const Win32Event& event : clean.log) {
    const std::size_t occurrence = ++seen[event.call];
    for (const DWORD error : CodesFor(event.call)) {
      const Win32Fault fault{event.call, occurrence, error};
      const UtilityRun run = RunOnce(scenario, calls, fault);
      ++runs;
      const std::vector<std::string> broken = Violations(scenario, run);
      if (!run.fired) {
        ADD_FAILURE() << scenario.name << ": " << Describe(fault) << " never came" << Show(run);
      } else if (!broken.empty() && ++failures <= 5) {
        std::string lines;
        for (const std::string& line : broken) lines += "\n  " + line;
        ADD_FAILURE() << scenario.name << ": " << Describe(fault) << lines << Show(run);
      }
      if (HasFatalFailure()) return;
    }
  }
  EXPECT_EQ(failures, 0U);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: %zu system calls without a fault, %zu runs each with one failed call, %.1f s\n",
              std::string(scenario.name).c_str(), clean.log.size(), runs, seconds);
}

const std::vector<std::string> kAllSeven{"CrusCash.DAT", "CrusCust.DAT", "CrusExtr.DAT",
                                         "CrusHist.DAT", "CrusItem.DAT", "CrusOrdr.DAT",
                                         "Crustora.CFG"};
const std::vector<std::string> kSixDataFiles{"CrusCash.DAT", "CrusCust.DAT", "CrusExtr.DAT",
                                             "CrusHist.DAT", "CrusItem.DAT", "CrusOrdr.DAT"};

INSTANTIATE_TEST_SUITE_P(
    Stores, SystemCallFaultsTest,
    ::testing::Values(
        Scenario{"SampleStoreAnsweredYes",
                 Layout::kSampleStore,
                 kYes,
                 {"Delete Data Directory?", ""},
                 {}},
        Scenario{"SampleStoreAnsweredNo",
                 Layout::kSampleStore,
                 kNo,
                 {"Delete Data Directory?"},
                 kAllSeven},
        Scenario{"LiveStoreAnsweredYes", Layout::kLiveStore, kYes, {"Error!"}, kAllSeven},
        Scenario{"NoConfigurationAnsweredYes",
                 Layout::kNoConfiguration,
                 kYes,
                 {"Confirm", "Confirm", "Confirm", "Confirm", "Confirm", "Confirm", "Error!"},
                 {"Crustora.CFG"}},
        Scenario{"NoConfigurationAnsweredNo",
                 Layout::kNoConfiguration,
                 kNo,
                 {"Confirm", "WARNING!", "Error!"},
                 kSixDataFiles},
        Scenario{"FreshInstallation", Layout::kFreshInstall, kYes, {"Error!"}, {"Crustora.CFG"}}),
    [](const ::testing::TestParamInfo<Scenario>& scenario_info) {
      return std::string(scenario_info.param.name);
    });

// Every row of the table is failed with the codes its API can give: a row
// added without them would be left out of the runs above, and codes under a
// name that is no row's would fail nothing.
TEST(Win32SystemCallTableTest, EveryRowHasTheCodesItCanGive) {
  std::set<std::string_view> rows;
  platform::ForEachSystemCall(platform::win32::Sys(), [&](const auto& row) {
    rows.insert(row.name);
    EXPECT_FALSE(CodesFor(row.name).empty()) << row.name;
  });
  for (const auto& [call, codes] : CodesByCall()) EXPECT_TRUE(rows.contains(call)) << call;
}

}  // namespace
}  // namespace crustora::test::win32
