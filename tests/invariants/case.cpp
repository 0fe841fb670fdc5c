#include "invariants/case.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/run_utility.h"
#include "invariants/checker.h"
#include "invariants/recording_boxes.h"
#include "platform/bytes.h"
#include "sample_store.h"
#include "store/catalogue.h"
#include "store/store_config.h"
#include "support/attributes.h"
#include "support/files.h"
#include "support/private_name.h"

namespace crustora::invariants {

namespace fs = std::filesystem;
using test::FaultEffect;
using test::FsCall;

namespace {

// A run that makes more calls than this does not end.
constexpr std::size_t kCallLimit = 5000;

constexpr std::size_t kExtrasIndex = 1;
constexpr std::size_t kCustomerIndex = 2;

std::uint32_t CopySerial(Copy copy, std::uint32_t config_serial) {
  switch (copy) {
    case Copy::kEqual:
      return config_serial;
    case Copy::kDifferent:
      return config_serial + 7U;
    case Copy::kZero:
      return 0;
    case Copy::kOne:
      return 1;
  }
  return config_serial;
}

// The length a file of that shape has, for records of `length` bytes.
std::size_t ShapeLength(Shape shape, std::size_t length) {
  switch (shape) {
    case Shape::kShort:
      return length - 1;
    case Shape::kOneRecord:
      return length;
    case Shape::kLonger:
      return 2 * length;
    default:
      return 0;
  }
}

// A configuration record of the store under test: a whole store with the
// serial, whose bytes a new store never has (a name of its own, a version
// that is no number, bytes in the parts no field sets), so that a rewrite
// that loses or invents a byte shows.
std::vector<std::uint8_t> ConfigBytes(Shape shape, std::uint32_t serial) {
  store::StoreConfig record = tools::SampleConfig(serial);
  store::WriteText(record, store::field::kStoreName, "Case Study Pizza");
  platform::EncodeU32(platform::At4(record, store::field::kConfigVersion.offset), 0xFFFFFFFFU);
  for (std::size_t i = 0; i < store::field::kUnassigned739.width; ++i) {
    record[store::field::kUnassigned739.offset + i] = static_cast<std::uint8_t>(i * 7U + 3U);
  }
  for (std::size_t i = store::kStoreConfigSize - 8; i < store::kStoreConfigSize; ++i) {
    record[i] = static_cast<std::uint8_t>(0xC0U + i % 8U);
  }
  std::vector<std::uint8_t> bytes(record.begin(), record.end());
  for (const std::uint8_t b : record) bytes.push_back(static_cast<std::uint8_t>(b ^ 0x5AU));
  bytes.resize(ShapeLength(shape, store::kStoreConfigSize));
  return bytes;
}

std::vector<std::uint8_t> DataBytes(std::string_view name, Shape shape, std::uint32_t serial) {
  std::vector<std::uint8_t> bytes = tools::SampleDataFile(name, serial);
  bytes.resize(ShapeLength(shape, store::AssignChannel(name).record_length));
  return bytes;
}

// An attribute the case asks for that did not take would leave a plain file
// where a hidden, system or read-only one is checked: the case cannot run.
void Require(const ::testing::AssertionResult& set) {
  if (!set) throw std::runtime_error(std::string("cannot lay the case out: ") + set.message());
}

std::string_view ShapeName(Shape shape) {
  constexpr std::array<std::string_view, kShapeCount> kNames{"absent",     "empty",       "short",
                                                             "one record", "two records", "folder"};
  return kNames[static_cast<std::size_t>(shape)];
}

std::string_view CopyName(Copy copy) {
  constexpr std::array<std::string_view, kCopyCount> kNames{"equal", "different", "0", "1"};
  return kNames[static_cast<std::size_t>(copy)];
}

std::string AnswerName(int answer) {
  if (answer == platform::kIdYes) return "Yes";
  if (answer == platform::kIdNo) return "No";
  return std::to_string(answer);
}

}  // namespace

Case WholeStore(std::uint32_t serial) {
  Case c;
  for (FileState& file : c.files) file.shape = Shape::kOneRecord;
  c.config_serial = serial;
  return c;
}

std::optional<Case> Decode(std::span<const std::uint8_t> bytes) {
  const auto at = [&](std::size_t i) -> unsigned { return i < bytes.size() ? bytes[i] : 0U; };
  Case c;
  c.data_folder = (at(0) & 1U) == 0;
  c.control_folder = (at(0) & 2U) == 0;
  c.data_is_file = !c.data_folder && (at(0) & 4U) != 0;
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const unsigned b = at(1 + i);
    FileState& file = c.files[i];
    file.shape = c.data_folder ? static_cast<Shape>((b & 7U) % kShapeCount) : Shape::kAbsent;
    file.read_only = (b & 8U) != 0;
    file.hidden = (b & 16U) != 0;
    file.system = (b & 32U) != 0;
  }
  c.config_serial = kConfigSerials[at(8) % kConfigSerials.size()];
  c.extras = static_cast<Copy>(at(9) & 3U);
  c.customer = static_cast<Copy>((at(9) >> 2U) & 3U);
  if (at(10) != 0) {
    test::Fault fault;
    const unsigned code = at(10) - 1;
    if (code != test::kAnyFsCallCode) {
      fault.call = test::FsCallOfCode(code);
      if (!fault.call.has_value()) return std::nullopt;  // a code no kind has (yet)
    }
    fault.occurrence = at(11) + 1;
    const auto* const effect =
        std::find_if(kFaultEffectCodes.begin(), kFaultEffectCodes.end(),
                     [code = at(12)](const FaultEffectCode& e) { return e.code == code; });
    if (effect == kFaultEffectCodes.end()) return std::nullopt;  // a code no effect has (yet)
    fault.effect = effect->effect;
    fault.status = effect->status;
    c.fault = fault;
  }
  for (std::size_t i = 13; i < bytes.size(); ++i) {
    c.answers.push_back(kAnswers[bytes[i] % kAnswers.size()]);
  }
  return c;
}

std::uint8_t FaultCallByte(unsigned draw) {
  std::array<unsigned, test::kAllFsCalls.size() + 1> codes{};
  std::size_t n = 0;
  for (const FsCall call : test::kAllFsCalls) codes.at(n++) = static_cast<unsigned>(call);
  codes.at(n) = test::kAnyFsCallCode;
  std::sort(codes.begin(), codes.end());
  return static_cast<std::uint8_t>(codes.at(draw % codes.size()) + 1);
}

std::uint8_t FaultEffectByte(unsigned draw) {
  std::array<std::uint8_t, kFaultEffectCodes.size()> codes{};
  std::transform(kFaultEffectCodes.begin(), kFaultEffectCodes.end(), codes.begin(),
                 [](const FaultEffectCode& e) { return e.code; });
  std::sort(codes.begin(), codes.end());
  return codes.at(draw % codes.size());
}

std::vector<std::uint8_t> Encode(const Case& c) {
  std::vector<std::uint8_t> bytes(13, 0);
  bytes[0] = static_cast<std::uint8_t>((c.data_folder ? 0U : 1U) | (c.control_folder ? 0U : 2U) |
                                       (c.data_is_file ? 4U : 0U));
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const FileState& file = c.files[i];
    bytes[1 + i] =
        static_cast<std::uint8_t>(static_cast<unsigned>(file.shape) | (file.read_only ? 8U : 0U) |
                                  (file.hidden ? 16U : 0U) | (file.system ? 32U : 0U));
  }
  const auto* const serial =
      std::find(kConfigSerials.begin(), kConfigSerials.end(), c.config_serial);
  bytes[8] = static_cast<std::uint8_t>(
      serial == kConfigSerials.end() ? 0 : serial - kConfigSerials.begin());
  bytes[9] = static_cast<std::uint8_t>(static_cast<unsigned>(c.extras) |
                                       (static_cast<unsigned>(c.customer) << 2U));
  if (c.fault.has_value() && c.fault->occurrence > 0) {
    const test::Fault& fault = *c.fault;
    unsigned code = test::kAnyFsCallCode;
    if (fault.call.has_value()) code = static_cast<unsigned>(*fault.call);
    bytes[10] = static_cast<std::uint8_t>(code + 1);
    bytes[11] = static_cast<std::uint8_t>(std::min<std::size_t>(fault.occurrence, 256) - 1);
    // A failure by its status; any other effect whatever its status.
    const auto* const effect = std::find_if(
        kFaultEffectCodes.begin(), kFaultEffectCodes.end(), [&fault](const FaultEffectCode& e) {
          return e.effect == fault.effect &&
                 (fault.effect != FaultEffect::kFail || e.status == fault.status);
        });
    if (effect != kFaultEffectCodes.end()) bytes[12] = effect->code;
  }
  for (const int answer : c.answers) {
    const auto* const found = std::find(kAnswers.begin(), kAnswers.end(), answer);
    bytes.push_back(
        static_cast<std::uint8_t>(found == kAnswers.end() ? 1 : found - kAnswers.begin()));
  }
  return bytes;
}

std::string Describe(const Case& c) {
  std::string text = c.data_folder ? "" : "no DATA; ";
  if (c.data_is_file) text += "a file named DATA; ";
  if (!c.control_folder) text += "no CONTROL; ";
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const FileState& file = c.files[i];
    if (file.shape == Shape::kAbsent) continue;
    text += std::string(store::kCatalogue[i].name) + " " + std::string(ShapeName(file.shape));
    if (file.read_only) text += " read-only";
    if (file.hidden) text += " hidden";
    if (file.system) text += " system";
    text += "; ";
  }
  text += "serial " + std::to_string(c.config_serial) + ", extras copy " +
          std::string(CopyName(c.extras)) + ", customer copy " + std::string(CopyName(c.customer));
  text += "; answers";
  for (const int answer : c.answers) {
    text += ' ';
    text += AnswerName(answer);
  }
  if (c.lower_case_config) text += "; configuration spelled crustora.cfg";
  if (c.leftover_new_config) text += "; an empty Crustora.CFG.new00 left by an ended run";
  if (c.shop_file_of_a_run_name) text += "; the shop's 41 bytes in Crustora.CFG.new01";
  if (c.history_under_private_name) text += "; the history file left under a private name";
  if (c.fault.has_value()) text += "; fault: " + test::Describe(*c.fault);
  if (c.sys_fault.has_value()) text += "; fault: " + test::Describe(*c.sys_fault);
  text += "; bytes";
  for (const std::uint8_t b : Encode(c)) {
    std::array<char, 4> hex{};
    std::snprintf(hex.data(), hex.size(), " %02x", b);
    text += hex.data();
  }
  return text;
}

// The run reaches the platform's own file system through the seam's
// injector, and asks the layer for its executable's path as the program
// does: the harness below the seam answers it with the program folder's.
Runner::Runner() : disk_(folder_.real_fs()), injector_(disk_) {}

std::string Runner::DataFolderText() const {
  const std::string exe = folder_.ExecutablePath();
  const std::size_t last = exe.find_last_of("\\/");
  std::string data_folder = exe.substr(0, last + 1);
  data_folder += "DATA";
  data_folder += exe[last];
  return data_folder;
}

void Runner::LayOut(const Case& c) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_.root())) {
    fs::remove_all(entry.path());
  }
  if (c.control_folder) {
    fs::create_directory(folder_.control());
    test::WriteBytes(folder_.control() / std::string(kControlFile),
                     std::vector<std::uint8_t>{1, 2, 3});
  }
  if (!c.data_folder) {
    if (c.data_is_file) test::WriteBytes(folder_.data(), std::vector<std::uint8_t>{4, 5, 6});
    return;
  }
  fs::create_directory(folder_.data());
  test::WriteBytes(folder_.data() / std::string(kOtherDataFile),
                   std::vector<std::uint8_t>{7, 8, 9});
  if (c.leftover_new_config) {
    test::WriteBytes(folder_.data() / "Crustora.CFG.new00", std::vector<std::uint8_t>{});
  }
  if (c.shop_file_of_a_run_name) {
    test::WriteBytes(folder_.data() / "Crustora.CFG.new01", std::vector<std::uint8_t>(41, 'x'));
  }
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    const FileState& file = c.files[i];
    if (file.shape == Shape::kAbsent) continue;
    std::string name(store::kCatalogue[i].name);
    if (i == 0 && c.lower_case_config) {
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char ch) { return static_cast<char>(std::tolower(ch)); });
    }
    const fs::path path = folder_.data() / name;
    if (file.shape == Shape::kFolder) {
      fs::create_directory(path);
    } else {
      std::uint32_t serial = c.config_serial;
      if (i == kExtrasIndex) serial = CopySerial(c.extras, c.config_serial);
      if (i == kCustomerIndex) serial = CopySerial(c.customer, c.config_serial);
      test::WriteBytes(path, i == 0 ? ConfigBytes(file.shape, serial)
                                    : DataBytes(store::kCatalogue[i].name, file.shape, serial));
    }
    if (file.hidden) Require(test::SetHidden(path, true));
    if (file.system) Require(test::SetSystem(path, true));
    if (file.read_only && file.shape != Shape::kFolder) Require(test::SetReadOnly(path, true));
  }
  const fs::path history = folder_.data() / std::string(store::kHistoryFile);
  if (c.history_under_private_name && fs::is_regular_file(history)) {
    (void)test::MoveToPrivateName(history);
  }
}

RunRecord Runner::Record(const Case& c) {
  LayOut(c);
  RunRecord run;
  run.data_folder = DataFolderText();
  run.before = Snapshot(folder_.root(), folder_.real_fs());
  folder_.NewRun();
  injector_.Reset();
  injector_.SetCallLimit(kCallLimit);
  if (c.fault.has_value()) injector_.Arm(*c.fault);
  if (c.fault.has_value() && c.fault->effect == test::FaultEffect::kPowerCut) {
    disk_.Follow(injector_);
  } else {
    disk_.Ignore();
  }
  RecordingBoxes boxes(&injector_, c.answers);
  // The system calls below the seam are counted during the run only, not in
  // the snapshots around it.
  std::optional<test::SystemCallFaults> below(std::in_place);
  below->SetExecutablePath(folder_.root() / "RemoveSampleData.exe");
  if (c.sys_fault.has_value()) below->Arm(*c.sys_fault);
  try {
    run.exit_code = app::RunUtility({injector_, boxes, folder_.clock()});
  } catch (const test::RunEnded&) {
    run.ended = true;
  } catch (...) {
    run.escaped = true;
  }
  run.sys_log = below->log();
  const bool below_fired = below->fired();
  below.reset();
  run.after = Snapshot(folder_.root(), folder_.real_fs());
  run.log = injector_.log();
  // The call that ended the run did nothing: it is the run's end, not a call.
  if (run.ended && !run.log.empty()) run.log.pop_back();
  run.boxes = boxes.Take();
  run.fault_fired = injector_.fired() || below_fired;
  run.call_limit_reached = injector_.limit_reached();
  run.box_limit_reached = boxes.limit_reached();
  return run;
}

Outcome Runner::Run(const Case& c) {
  const RunRecord run = Record(c);
  Outcome outcome;
  outcome.violations = Check(run);
  outcome.fs_calls = run.log.size();
  outcome.sys_calls = run.sys_log.size();
  outcome.fault_fired = run.fault_fired;
  for (const test::FsEvent& event : run.log) {
    if (event.call == FsCall::kDelete && platform::Ok(event.status)) ++outcome.deletions;
  }
  outcome.live_store_offered = LiveStoreOffered(run);
  return outcome;
}

}  // namespace crustora::invariants
