#pragma once

// Generated cases of one whole run of the utility, and the invariants every
// run must keep whatever the data folder holds, whatever the user answers and
// whatever fails underneath. Shared by the invariant suite and the fuzz
// target: a case is built from a few bytes, run in a throw-away program
// folder through the fault-injecting file system, and checked without a
// model of the program's decisions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "invariants/checker.h"
#include "support/fault_injection.h"
#include "support/power_cut_file_system.h"
#include "support/program_folder.h"
#include "support/system_call_faults.h"

namespace crustora::invariants {

// What a file of the store is before the run.
enum class Shape : std::uint8_t {
  kAbsent,
  kEmpty,
  kShort,      // one byte less than a record
  kOneRecord,  // exactly one record
  kLonger,     // two records
  kFolder,     // a folder of that name
};
inline constexpr std::size_t kShapeCount = 6;

struct FileState {
  Shape shape = Shape::kAbsent;
  bool read_only = false;
  bool hidden = false;
  bool system = false;
};

// The copy of the database serial in the extras or customer file, against
// the configuration's serial.
enum class Copy : std::uint8_t { kEqual, kDifferent, kZero, kOne };
inline constexpr std::size_t kCopyCount = 4;

inline constexpr std::uint32_t kTopBitSerial = 0x80000001U;
inline constexpr std::array<std::uint32_t, 5> kConfigSerials{12345678U, 0U, 1U, 500U,
                                                             kTopBitSerial};

// A message-box answer: Yes, No, or 0, which a box that failed returns.
inline constexpr std::array<int, 3> kAnswers{platform::kIdYes, platform::kIdNo, 0};

// Besides the store's files, DATA holds a file of another program and
// CONTROL one of its own, which no run may touch.
inline constexpr std::string_view kOtherDataFile = "Notes.TXT";
inline constexpr std::string_view kControlFile = "Station.DAT";

struct Case {
  bool data_folder = true;    // DATA exists; without it every file is absent
  bool data_is_file = false;  // without the folder: a file named DATA instead
  bool control_folder = true;
  // The seven files in catalogue order: the configuration first, then the
  // six data files in the order the program examines them.
  std::array<FileState, 7> files{};
  std::uint32_t config_serial = 12345678U;
  Copy extras = Copy::kEqual;
  Copy customer = Copy::kEqual;
  // The answers to the Yes/No boxes in turn; once they run out, No.
  std::vector<int> answers;
  std::optional<test::Fault> fault;
  // A failed call below the seam, in the system-call table of the layer.
  std::optional<test::SysFault> sys_fault;
  // The configuration spelled in lower case ("crustora.cfg").
  bool lower_case_config = false;
  // DATA holds the empty file a run left that was ended after it made its
  // new configuration's file and before it wrote it (Crustora.CFG.new00).
  bool leftover_new_config = false;
  // DATA holds, under a name of a run's new configuration, a file that no
  // run leaves there: the shop's 41 bytes in Crustora.CFG.new01.
  bool shop_file_of_a_run_name = false;
  // The history file lies under the private name a deletion kept it under,
  // as a run ended between that move and the removal leaves it.
  bool history_under_private_name = false;
};

// The seven present with one record each, all carrying `serial`.
Case WholeStore(std::uint32_t serial);

// The byte form of a case, which the fuzz target decodes. Missing bytes read
// as zero, so every byte string is a case but those whose fault byte names
// a code no call kind has:
//   0      bit 0: DATA missing, bit 1: CONTROL missing, bit 2: a file
//          named DATA in place of the missing folder
//   1..7   one byte a file, catalogue order: shape (low three bits, modulo 6),
//          then bits 3, 4, 5: read-only, hidden, system
//   8      configuration serial: index into kConfigSerials (modulo 5)
//   9      copies: extras (bits 0-1), customer (bits 2-3)
//   10     fault: 0 none; else value - 1 is the code of the call kind
//          (support/fault_injection.h), or kAnyFsCallCode for a call of any
//          kind. A code no kind has makes no case: the bytes are refused,
//          so that no seed kept today means something else once a new kind
//          takes that code.
//   11     the occurrence of that call, counted from 1 (value + 1)
//   12     effect: its fixed code (kFaultEffectCodes): 0 to 5 a failure
//          with permission denied, path not found, file not found, disk
//          full, out of memory, other; 6 a short transfer; 7 the run ends at
//          that call; 8 the power fails at that call. A code no effect has
//          is refused, as a call kind's is.
//   13..   answers, one a byte: index into kAnswers (modulo 3)
std::optional<Case> Decode(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> Encode(const Case& c);

// A fault byte (10) that fails a call: of one kind or of any, the `draw`-th
// of them modulo their number, in the order of their codes.
std::uint8_t FaultCallByte(unsigned draw);

// What a fault does, by the fixed code of byte 12. An effect or a status
// added later takes a code past these, so that a seed kept today never
// means something else.
struct FaultEffectCode {
  std::uint8_t code = 0;
  test::FaultEffect effect = test::FaultEffect::kFail;
  platform::Status status = platform::Status::kOther;  // of a failure
};
inline constexpr std::array kFaultEffectCodes{
    FaultEffectCode{0, test::FaultEffect::kFail, platform::Status::kPermissionDenied},
    FaultEffectCode{1, test::FaultEffect::kFail, platform::Status::kPathNotFound},
    FaultEffectCode{2, test::FaultEffect::kFail, platform::Status::kFileNotFound},
    FaultEffectCode{3, test::FaultEffect::kFail, platform::Status::kDiskFull},
    FaultEffectCode{4, test::FaultEffect::kFail, platform::Status::kOutOfMemory},
    FaultEffectCode{5, test::FaultEffect::kFail, platform::Status::kOther},
    FaultEffectCode{6, test::FaultEffect::kShort},
    FaultEffectCode{7, test::FaultEffect::kEndRun},
    FaultEffectCode{8, test::FaultEffect::kPowerCut},
};

// An effect byte (12): the `draw`-th effect modulo their number, in the
// order of their codes.
std::uint8_t FaultEffectByte(unsigned draw);

// A readable account of the case, with its bytes in hexadecimal.
std::string Describe(const Case& c);

// What one checked run gave.
struct Outcome {
  std::vector<std::string> violations;  // empty when every invariant held
  std::size_t fs_calls = 0;             // file-system calls the run made
  std::size_t sys_calls = 0;            // system calls below the seam
  bool fault_fired = false;
  std::size_t deletions = 0;  // files the run deleted
  // Allowed after an injected fault or for a hidden configuration, but worth
  // counting: the new-store path asked about the data files, or replaced the
  // configuration, of a store whose configuration carried a serial.
  bool live_store_offered = false;
};

// Runs cases one after another in one throw-away program folder, emptied
// before each case.
class Runner {
 public:
  Runner();

  // Lays the case out, runs the utility and records what it did.
  RunRecord Record(const Case& c);
  // Records the run and checks it.
  Outcome Run(const Case& c);

  // The folder the program sees as its data folder, as it spells it.
  std::string DataFolderText() const;

 private:
  void LayOut(const Case& c);

  test::ProgramFolder folder_;
  test::PowerCutFileSystem disk_;  // what a power cut leaves, when one is armed
  test::FaultInjectingFileSystem injector_;
};

}  // namespace crustora::invariants
