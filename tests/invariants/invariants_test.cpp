// Whole runs of the utility over generated cases: every state of the data
// folder that matters, every answer, and every single fault at every call,
// exhaustively where the space is small and sampled with a fixed seed
// beyond. Each run is checked against the invariants of invariants/checker.h.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "invariants/case.h"

namespace crustora::invariants {
namespace {

using platform::kIdNo;
using platform::kIdYes;
using test::FaultEffect;
using test::FsCall;

constexpr std::size_t kFirstDataFile = 1;
constexpr std::size_t kExtras = 1;
constexpr std::size_t kCustomer = 2;

Runner& SharedRunner() {
  static Runner runner;
  return runner;
}

std::vector<int> Answers(int first_yes, int then = kIdNo) {
  std::vector<int> answers(7, then);
  for (int i = 0; i < first_yes && i < 7; ++i) answers[static_cast<std::size_t>(i)] = kIdYes;
  return answers;
}

// Runs cases and reports what broke; prints how many ran.
class Tally {
 public:
  explicit Tally(std::string name) : name_(std::move(name)) {}
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;
  Tally(Tally&&) = delete;
  Tally& operator=(Tally&&) = delete;
  ~Tally() {
    std::cout << "invariants: " << cases_ << " cases (" << name_ << "; " << fired_
              << " with an injected fault, " << deletions_ << " files deleted, " << offered_
              << " with a store's files offered to the new-store path)" << std::endl;
  }

  Outcome Run(const Case& c) {
    Outcome outcome = SharedRunner().Run(c);
    ++cases_;
    if (outcome.fault_fired) ++fired_;
    if (outcome.live_store_offered) ++offered_;
    deletions_ += outcome.deletions;
    if (!outcome.violations.empty() && ++failures_ <= kReported) {
      std::string text;
      for (const std::string& v : outcome.violations) text += "\n  " + v;
      ADD_FAILURE() << Describe(c) << text;
    }
    return outcome;
  }

 private:
  static constexpr int kReported = 10;
  std::string name_;
  std::size_t cases_ = 0;
  std::size_t fired_ = 0;
  std::size_t offered_ = 0;
  std::size_t deletions_ = 0;
  int failures_ = 0;
};

// Every combination of the three serials with the shapes of the two files
// that carry copies, answered all Yes and all No.
TEST(Invariants, EverySerialCombination) {
  Tally tally("serials");
  constexpr std::array kCopyShapes{Shape::kAbsent, Shape::kShort, Shape::kOneRecord,
                                   Shape::kLonger};
  for (const std::uint32_t serial : kConfigSerials) {
    for (std::size_t extras = 0; extras < kCopyCount; ++extras) {
      for (std::size_t customer = 0; customer < kCopyCount; ++customer) {
        for (const Shape extras_shape : kCopyShapes) {
          for (const Shape customer_shape : kCopyShapes) {
            for (const int yes : {7, 0}) {
              Case c = WholeStore(serial);
              c.extras = static_cast<Copy>(extras);
              c.customer = static_cast<Copy>(customer);
              c.files[kExtras].shape = extras_shape;
              c.files[kCustomer].shape = customer_shape;
              c.answers = Answers(yes);
              tally.Run(c);
            }
          }
        }
      }
    }
  }
}

// The configuration in every shape, with every attribute and serial, over a
// full and an empty set of data files; a missing DATA or CONTROL folder, and
// a file named DATA.
TEST(Invariants, EveryConfigurationState) {
  Tally tally("configuration states");
  struct Attributes {
    bool read_only, hidden, system;
  };
  constexpr std::array<Attributes, 5> kAttributes{{{false, false, false},
                                                   {true, false, false},
                                                   {false, true, false},
                                                   {false, false, true},
                                                   {true, true, false}}};
  for (std::size_t shape = 0; shape < kShapeCount; ++shape) {
    for (const Attributes a : kAttributes) {
      for (const std::uint32_t serial : kConfigSerials) {
        for (const bool data_files : {true, false}) {
          for (const int yes : {7, 3, 0}) {
            Case c = WholeStore(serial);
            if (!data_files) {
              for (std::size_t i = kFirstDataFile; i < c.files.size(); ++i) {
                c.files[i].shape = Shape::kAbsent;
              }
            }
            c.files[0] = {static_cast<Shape>(shape), a.read_only, a.hidden, a.system};
            c.answers = Answers(yes);
            tally.Run(c);
          }
        }
      }
    }
  }
  for (const bool data_folder : {true, false}) {
    for (const bool control_folder : {true, false}) {
      for (const bool data_is_file : {false, true}) {
        if (data_folder && data_is_file) continue;
        Case c = data_folder ? WholeStore(12345678U) : Case{};
        c.data_folder = data_folder;
        c.data_is_file = data_is_file;
        c.control_folder = control_folder;
        c.answers = Answers(7);
        tally.Run(c);
      }
    }
  }
}

// Each data file in every shape and with every attribute, the others whole,
// on the sample, a new-store and a live store.
TEST(Invariants, EachDataFileInEveryState) {
  Tally tally("data file states");
  for (std::size_t file = kFirstDataFile; file < 7; ++file) {
    for (std::size_t shape = 0; shape < kShapeCount; ++shape) {
      for (unsigned attributes = 0; attributes < 4; ++attributes) {
        for (const std::uint32_t serial : {12345678U, 0U, 500U}) {
          for (const int yes : {7, 3, 0}) {
            Case c = WholeStore(serial);
            c.files[file] = {static_cast<Shape>(shape), attributes == 1, attributes == 2,
                             attributes == 3};
            c.answers = Answers(yes);
            tally.Run(c);
          }
        }
      }
    }
  }
}

// Every sequence of answers (Yes, No, a failed box) to the seven Yes/No
// boxes a run can show.
TEST(Invariants, EveryAnswerSequence) {
  Tally tally("answer sequences");
  constexpr std::size_t kBoxes = 7;
  std::size_t sequences = 1;
  for (std::size_t i = 0; i < kBoxes; ++i) sequences *= kAnswers.size();
  for (const std::uint32_t serial : {12345678U, 0U}) {
    for (std::size_t n = 0; n < sequences; ++n) {
      Case c = WholeStore(serial);
      for (std::size_t k = 0, rest = n; k < kBoxes; ++k, rest /= kAnswers.size()) {
        c.answers.push_back(kAnswers[rest % kAnswers.size()]);
      }
      tally.Run(c);
    }
  }
}

// The scenarios in which every call, at the seam and below it, is made to
// fail in turn.
std::vector<Case> FaultScenarios() {
  std::vector<Case> scenarios;
  const auto add = [&](Case c, int yes) {
    c.answers = Answers(yes);
    scenarios.push_back(c);
  };
  add(WholeStore(12345678U), 7);  // the sample, removed
  add(WholeStore(12345678U), 0);  // the sample, kept
  add(WholeStore(500U), 7);       // a live store
  add(WholeStore(0U), 7);         // a new store over old data files
  add(WholeStore(1U), 2);         // a new store refused at the third file
  Case missing = WholeStore(500U);
  missing.files[0].shape = Shape::kAbsent;
  add(missing, 7);  // data files without a configuration: a new store
  Case fresh;
  fresh.data_folder = false;
  fresh.control_folder = false;
  add(fresh, 7);  // a fresh installation
  Case short_config = WholeStore(500U);
  short_config.files[0].shape = Shape::kShort;
  add(short_config, 7);  // a configuration one byte short
  Case locked = WholeStore(500U);
  locked.files[0].read_only = true;
  add(locked, 7);  // a live store whose configuration cannot be opened
  Case hidden = WholeStore(500U);
  hidden.files[0].hidden = true;
  add(hidden, 7);  // a live store whose configuration the search cannot see
  Case hidden_data = WholeStore(500U);
  hidden_data.files[5].hidden = true;
  hidden_data.files[0].read_only = true;
  add(hidden_data, 7);  // a hidden data file, a read-only configuration
  Case lower = WholeStore(500U);
  lower.lower_case_config = true;
  add(lower, 7);  // a live store whose configuration is spelled crustora.cfg
  Case lower_sample = WholeStore(12345678U);
  lower_sample.lower_case_config = true;
  add(lower_sample, 7);  // the sample, spelled so
  Case mixed = WholeStore(12345678U);
  mixed.extras = Copy::kDifferent;
  mixed.files[4].read_only = true;
  mixed.files[5].hidden = true;
  add(mixed, 7);  // serials that disagree, a read-only and a hidden data file
  Case leftover = missing;
  leftover.leftover_new_config = true;
  leftover.shop_file_of_a_run_name = true;
  add(leftover, 7);  // data files without a configuration, an ended run's leftover, a shop's file
  Case moved_aside = WholeStore(12345678U);
  moved_aside.history_under_private_name = true;
  add(moved_aside, 7);  // the sample, its history file left under a private name
  Case moved_aside_new = WholeStore(0U);
  moved_aside_new.history_under_private_name = true;
  add(moved_aside_new, 7);  // a new store over old data files, one left so
  return scenarios;
}

// Runs each scenario once to learn the calls it makes, then once for every
// call with every failure kind (and a short transfer for writes), once ended
// at that call, and once with the power failing at it.
TEST(Invariants, EveryFaultAtEveryCall) {
  Tally tally("a fault at every call");
  for (const Case& scenario : FaultScenarios()) {
    Runner& runner = SharedRunner();
    const RunRecord clean = runner.Record(scenario);
    const std::vector<std::string> violations = Check(clean);
    ASSERT_TRUE(violations.empty()) << Describe(scenario) << ": " << violations.front();
    for (std::size_t position = 1; position <= clean.log.size(); ++position) {
      const FsCall call = clean.log[position - 1].call;
      std::vector<test::Fault> faults;
      faults.reserve(test::kFaultStatuses.size() + 3);
      for (const platform::Status status : test::kFaultStatuses) {
        faults.push_back({std::nullopt, position, FaultEffect::kFail, status});
      }
      if (call == FsCall::kWrite) {
        faults.push_back({std::nullopt, position, FaultEffect::kShort});
      }
      // The run ended at this call, as a killed process ends, and as a power
      // cut ends it, which also undoes what was not yet on the disk.
      faults.push_back({std::nullopt, position, FaultEffect::kEndRun});
      faults.push_back({std::nullopt, position, FaultEffect::kPowerCut});
      for (const test::Fault& fault : faults) {
        Case c = scenario;
        c.fault = fault;
        const Outcome outcome = tally.Run(c);
        EXPECT_TRUE(outcome.fault_fired) << Describe(c);
      }
    }
  }
}

// Runs each scenario once to learn the system calls the POSIX layer makes
// below the seam, then once for every one of them failing with every errno
// value that fits it.
TEST(Invariants, EveryFailedSystemCall) {
  Tally tally("a failed system call at every call below the seam");
  std::size_t positions = 0;
  std::size_t faults = 0;
  for (const Case& scenario : FaultScenarios()) {
    Runner& runner = SharedRunner();
    const RunRecord clean = runner.Record(scenario);
    const std::vector<std::string> violations = Check(clean);
    ASSERT_TRUE(violations.empty()) << Describe(scenario) << ": " << violations.front();
    std::map<std::string_view, std::size_t> seen;
    for (const test::SysEvent& event : clean.sys_log) {
      const std::size_t occurrence = ++seen[event.call];
      ++positions;
      for (const test::SystemError error : test::ErrorsOf(event.call)) {
        Case c = scenario;
        c.sys_fault = test::SysFault{event.call, occurrence, error};
        const Outcome outcome = tally.Run(c);
        EXPECT_TRUE(outcome.fault_fired) << Describe(c);
        ++faults;
      }
    }
  }
  std::cout << "invariants: " << positions << " system calls failed in turn, " << faults
            << " faults injected" << std::endl;
}

// The number of sampled cases: CRUSTORA_INVARIANT_SAMPLES, or 30000. 0 when
// the setting is no positive number, which fails the suite: a run asked for
// no cases checks nothing.
std::size_t SampleSize() {
  const char* text = std::getenv("CRUSTORA_INVARIANT_SAMPLES");
  constexpr std::size_t kDefault = 30000;
  if (text == nullptr) return kDefault;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || *text == '-') return 0;
  return static_cast<std::size_t>(value);
}

// The sampled cases are drawn in one sequence and run in shards, each its
// own test, so that they spread over the cores: shard k runs the cases whose
// number is k modulo kSampleShards.
constexpr unsigned kSampleShards = 8;
class InvariantSamples : public ::testing::TestWithParam<unsigned> {};

// Cases drawn from the whole space with a fixed seed: any state of each
// file, any serials and answers, and in six cases out of seven a fault at
// one of the calls of a kind or of the run.
TEST_P(InvariantSamples, SampledCases) {
  const unsigned shard = GetParam();
  Tally tally("sampled, shard " + std::to_string(shard) + " of " + std::to_string(kSampleShards));
  std::mt19937 random(20240704);
  std::uniform_int_distribution<unsigned> byte(0, 255);
  // A run makes some 10 to 90 calls, mostly a few of each kind.
  std::uniform_int_distribution<unsigned> any_call(0, 59);
  std::geometric_distribution<unsigned> call_of_kind(0.4);
  const std::size_t samples = SampleSize();
  ASSERT_GT(samples, 0U) << "CRUSTORA_INVARIANT_SAMPLES asks for no sampled cases";
  for (std::size_t n = 0; n < samples; ++n) {
    std::vector<std::uint8_t> bytes(13 + 8);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(random));
    // The folders missing (or DATA a file) in one case out of eight; each
    // file whole in one case out of two, with an attribute in one out of four.
    if (byte(random) % 8 != 0) bytes[0] = 0;
    for (std::size_t i = 1; i <= 7; ++i) {
      if (byte(random) % 2 == 0) bytes[i] = static_cast<std::uint8_t>((bytes[i] & ~7U) | 3U);
      if (byte(random) % 4 != 0) bytes[i] = static_cast<std::uint8_t>(bytes[i] & 7U);
    }
    bytes[10] = n % 7 == 0 ? 0 : FaultCallByte(bytes[10]);
    bytes[12] = FaultEffectByte(bytes[12]);
    // Whether the fault is on a call of any kind, as the case reads it.
    const std::optional<test::Fault> fault = Decode(bytes)->fault;
    const bool any_kind = fault.has_value() && !fault->call.has_value();
    bytes[11] = static_cast<std::uint8_t>(any_kind ? any_call(random)
                                                   : std::min(call_of_kind(random), 255U));
    if (n % kSampleShards == shard) tally.Run(*Decode(bytes));
  }
}
INSTANTIATE_TEST_SUITE_P(Shards, InvariantSamples, ::testing::Range(0U, kSampleShards));

// Byte 12 names a fault's effect by a fixed code, whatever effects or
// statuses are added later; a code no effect has makes no case.
TEST(Invariants, FaultEffectsKeepTheirCodes) {
  using platform::Status;
  using test::FaultEffect;
  struct Expected {
    std::uint8_t code;
    FaultEffect effect;
    Status status;  // of a failure
  };
  constexpr std::array kExpected{
      Expected{0, FaultEffect::kFail, Status::kPermissionDenied},
      Expected{1, FaultEffect::kFail, Status::kPathNotFound},
      Expected{2, FaultEffect::kFail, Status::kFileNotFound},
      Expected{3, FaultEffect::kFail, Status::kDiskFull},
      Expected{4, FaultEffect::kFail, Status::kOutOfMemory},
      Expected{5, FaultEffect::kFail, Status::kOther},
      Expected{6, FaultEffect::kShort, Status::kOther},
      Expected{7, FaultEffect::kEndRun, Status::kOther},
      Expected{8, FaultEffect::kPowerCut, Status::kOther},
  };
  std::vector<std::uint8_t> bytes(13, 0);
  bytes[10] = FaultCallByte(0);
  for (const Expected& expected : kExpected) {
    bytes[12] = expected.code;
    const std::optional<Case> c = Decode(bytes);
    ASSERT_TRUE(c.has_value() && c->fault.has_value()) << "code " << int{expected.code};
    EXPECT_EQ(c->fault->effect, expected.effect) << "code " << int{expected.code};
    if (expected.effect == FaultEffect::kFail) {
      EXPECT_EQ(c->fault->status, expected.status) << "code " << int{expected.code};
    }
    EXPECT_EQ(Encode(*c).at(12), expected.code);
  }
  for (const std::uint8_t code : std::array<std::uint8_t, 3>{9, 18, 255}) {
    bytes[12] = code;
    EXPECT_FALSE(Decode(bytes).has_value()) << "code " << int{code};
  }
  // The sampled cases draw byte 12 among the codes, as they drew it modulo
  // nine before the codes were fixed.
  EXPECT_EQ(FaultEffectByte(0), 0);
  EXPECT_EQ(FaultEffectByte(8), 8);
  EXPECT_EQ(FaultEffectByte(9), 0);
  EXPECT_EQ(FaultEffectByte(200), 2);
}

TEST(Invariants, CaseBytesRoundTrip) {
  std::mt19937 random(7);
  std::uniform_int_distribution<unsigned> byte(0, 255);
  for (int n = 0; n < 1000; ++n) {
    std::vector<std::uint8_t> bytes(13 + static_cast<std::size_t>(n % 9));
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(byte(random));
    const std::optional<Case> c = Decode(bytes);
    if (!c.has_value()) continue;  // a fault byte no code stands for
    EXPECT_EQ(Describe(*Decode(Encode(*c))), Describe(*c));
  }
}

// What each seed of the fuzzer's corpus (fuzz/corpus) means, as it meant
// when the seed was kept: the fault byte names a call kind by its fixed
// code, so a kind added later changes no seed. A seed added to the corpus
// gets its line here.
TEST(Invariants, SeedsKeepTheirMeaning) {
  const std::map<std::string, std::string> kMeanings{
      {"configuration-hidden",
       "Crustora.CFG one record hidden; CrusExtr.DAT one record; CrusCust.DAT one record; "
       "CrusItem.DAT one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT "
       "one record; serial 2147483649, extras copy equal, customer copy equal; answers Yes Yes Yes "
       "Yes Yes Yes Yes; bytes 00 13 03 03 03 03 03 03 04 00 00 00 00 00 00 00 00 00 00 00"},
      {"configuration-read-only",
       "Crustora.CFG one record read-only; CrusExtr.DAT one record; CrusCust.DAT one record; "
       "CrusItem.DAT one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT "
       "one record; serial 500, extras copy equal, customer copy equal; answers Yes Yes Yes Yes "
       "Yes Yes Yes; bytes 00 0b 03 03 03 03 03 03 03 00 00 00 00 00 00 00 00 00 00 00"},
      {"delete-refused",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 12345678, extras copy equal, customer copy equal; answers Yes; fault: delete call 3 "
       "fails with permission denied; bytes 00 03 03 03 03 03 03 03 00 00 05 02 00 00"},
      {"failed-read-of-configuration",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 500, extras copy equal, customer copy equal; answers Yes; fault: read call 1 moves "
       "half its bytes, if a write; bytes 00 03 03 03 03 03 03 03 03 00 06 00 06 00"},
      {"fresh-installation",
       "no DATA; no CONTROL; serial 12345678, extras copy equal, customer copy equal; answers Yes; "
       "bytes 03 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"live-store",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 500, extras copy equal, customer copy equal; answers Yes; bytes 00 03 03 03 03 03 "
       "03 03 03 00 00 00 00 00"},
      {"new-store-over-old-files",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 0, extras copy equal, customer copy equal; answers Yes Yes Yes Yes Yes Yes Yes; "
       "bytes 00 03 03 03 03 03 03 03 01 00 00 00 00 00 00 00 00 00 00 00"},
      {"new-store-refused-at-order-file",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 1, extras copy equal, customer copy equal; answers Yes Yes Yes No; bytes 00 03 03 "
       "03 03 03 03 03 02 00 00 00 00 00 00 00 01"},
      {"open-fails-at-start",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 500, extras copy equal, customer copy equal; answers Yes Yes Yes Yes Yes Yes Yes; "
       "fault: open call 1 fails with other failure; bytes 00 03 03 03 03 03 03 03 03 00 03 00 05 "
       "00 00 00 00 00 00 00"},
      {"power-cut-at-the-flush-of-a-new-configuration",
       "CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT one record; CrusOrdr.DAT "
       "one record; CrusCash.DAT one record; CrusHist.DAT one record; serial 500, extras copy "
       "equal, customer copy equal; answers Yes Yes Yes Yes Yes Yes; fault: flush call 1 cuts the "
       "power; bytes 00 00 03 03 03 03 03 03 03 00 0a 00 08 00 00 00 00 00 00"},
      {"sample-kept",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 12345678, extras copy equal, customer copy equal; answers No; bytes 00 03 03 03 03 "
       "03 03 03 00 00 00 00 00 01"},
      {"sample-removed",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 12345678, extras copy equal, customer copy equal; answers Yes; bytes 00 03 03 03 03 "
       "03 03 03 00 00 00 00 00 00"},
      {"serials-disagree",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 12345678, extras copy different, customer copy 1; answers Yes; bytes 00 03 03 03 03 "
       "03 03 03 00 0d 00 00 00 00"},
      {"short-write-of-configuration",
       "Crustora.CFG one record; CrusExtr.DAT one record; CrusCust.DAT one record; CrusItem.DAT "
       "one record; CrusOrdr.DAT one record; CrusCash.DAT one record; CrusHist.DAT one record; "
       "serial 500, extras copy equal, customer copy equal; answers Yes; fault: write call 1 moves "
       "half its bytes, if a write; bytes 00 03 03 03 03 03 03 03 03 00 07 00 06 00"},
  };
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CRUSTORA_FUZZ_CORPUS)) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const std::optional<Case> c = Decode(bytes);
    ASSERT_TRUE(c.has_value()) << name;
    const auto meaning = kMeanings.find(name);
    ASSERT_NE(meaning, kMeanings.end()) << "a seed without its meaning here: " << name;
    EXPECT_EQ(Describe(*c), meaning->second) << name;
    ++seeds;
  }
  EXPECT_EQ(seeds, kMeanings.size());
}

// A fault byte of a code no kind has is refused, not read as another kind.
TEST(Invariants, UnknownCallCodeIsNoCase) {
  std::vector<std::uint8_t> bytes(14, 0);
  bytes[10] = static_cast<std::uint8_t>(test::kAnyFsCallCode + 1);
  ASSERT_TRUE(Decode(bytes).has_value());
  EXPECT_FALSE(Decode(bytes)->fault->call.has_value());
  bytes[10] = 0xFF;
  EXPECT_FALSE(Decode(bytes).has_value());
}

}  // namespace
}  // namespace crustora::invariants
