#pragma once

// A file system for tests that forwards to another one (the real one, as a
// rule) and can make any one call fail: an open, a read or write on a file it
// opened, a size query, a close, a deletion, a folder creation, a search, an
// existence test, a rename, a listing, the finishing of deletions left
// undone or the flush of a folder's names. Every call is counted and logged by the tests' one
// counting harness (support/call_counter.h), so a test can run once to learn
// that a run makes N calls, then fail call 1, 2, ..., N in turn, or end
// the run there, as a killed process or a power cut ends it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/call_counter.h"
#include "support/forwarding.h"

namespace crustora::test {

// The calls that can be made to fail, one a line: the kind, its code and
// its name. The code is the kind's for good: the byte form of a generated
// case (invariants/case.h) names a kind by it, so a seed keeps its meaning
// when kinds are added. A new kind takes the next code no kind has had; a
// code is never given to another kind.
#define CRUSTORA_FS_CALLS(CALL)                                            \
  CALL(kExist, 0, "exist")                                                 \
  CALL(kCreateFolder, 1, "create folder")                                  \
  CALL(kOpen, 2, "open")                                                   \
  CALL(kFind, 3, "find")                                                   \
  CALL(kDelete, 4, "delete")                                               \
  CALL(kRead, 5, "read")                 /* File::ReadAt */                \
  CALL(kWrite, 6, "write")               /* File::WriteAt */               \
  CALL(kSize, 7, "size")                 /* File::Size */                  \
  CALL(kClose, 8, "close")               /* File::Close */                 \
  CALL(kFlush, 9, "flush")               /* File::Flush */                 \
  CALL(kRename, 10, "rename")            /* FileSystem::RenameNoReplace */ \
  CALL(kList, 11, "list")                /* FileSystem::ListNames */       \
  CALL(kFinish, 12, "finish deletions")  /* FileSystem::FinishDeletions */ \
  CALL(kFlushFolder, 14, "flush folder") /* FileSystem::FlushFolder */     \
  CALL(kLock, 15, "lock store")          /* FileSystem::LockStore */

// A kind's value is its code.
enum class FsCall : std::uint8_t {
#define CRUSTORA_FS_CALL_KIND(kind, code, name) kind = (code),
  CRUSTORA_FS_CALLS(CRUSTORA_FS_CALL_KIND)
#undef CRUSTORA_FS_CALL_KIND
};

// Every kind, in the order of the list.
inline constexpr std::array kAllFsCalls{
#define CRUSTORA_FS_CALL_KIND(kind, code, name) FsCall::kind,
    CRUSTORA_FS_CALLS(CRUSTORA_FS_CALL_KIND)
#undef CRUSTORA_FS_CALL_KIND
};

// The code no kind has that stands for a call of any kind; a kind added
// later takes a code past it.
inline constexpr std::uint8_t kAnyFsCallCode = 13;

static_assert(std::none_of(kAllFsCalls.begin(), kAllFsCalls.end(),
                           [](FsCall call) {
                             return static_cast<unsigned>(call) == kAnyFsCallCode;
                           }),
              "the code of a call of any kind is no kind's");

// The kind whose code is `code`; none when no kind has it.
constexpr std::optional<FsCall> FsCallOfCode(unsigned code) {
  for (const FsCall call : kAllFsCalls) {
    if (static_cast<unsigned>(call) == code) return call;
  }
  return std::nullopt;
}

std::string_view FsCallName(FsCall call);

enum class FaultEffect : std::uint8_t {
  // The call does nothing and reports the fault's status. An existence test
  // answers 0 (missing); a failed open creates nothing; a failed close leaves
  // the file to be released when it is destroyed.
  kFail,
  // A write moves only the first half of its bytes and reports success with
  // that count, as on a disk that filled; on any other call it is a plain
  // failure. A read never comes back short at the seam but where the file
  // ends: the layers ask the system again for the rest, and their tests make
  // the system deliver a read in part below the seam.
  kShort,
  // The run ends at this call, before the call does anything, as when the
  // process is ended: RunEnded is thrown out of the run. Every change the
  // calls before it made stays, as the system keeps it for a killed process.
  kEndRun,
  // The power fails at this call: the run ends there as with kEndRun, and
  // the power line below the injector (a PowerLine, as a rule the disk of
  // support/power_cut_file_system.h) puts the folders the run changed into
  // the state a power cut leaves: each file with the bytes its last flush
  // put on the disk, each folder with the names its last rename put there.
  // What the power cut undid is marked `lost` in the log. Without a power
  // line it ends the run as kEndRun does.
  kPowerCut,
};

// Thrown by a call that carries a kEndRun or kPowerCut fault. Only the test
// that runs the program catches it; the run's files are closed and its lock
// on the store let go, as the system does when the process ends (and at
// once, by a power cut, before the folders are put into what it leaves).
struct RunEnded {};

// The failure kinds a fault can report.
inline constexpr std::array kFaultStatuses{
    platform::Status::kPermissionDenied, platform::Status::kPathNotFound,
    platform::Status::kFileNotFound,     platform::Status::kDiskFull,
    platform::Status::kOutOfMemory,      platform::Status::kOther,
};

struct Fault {
  // The call that fails: the `occurrence`-th call (counted from 1) of kind
  // `call`, or of any kind when `call` is empty. Occurrence 0 fails nothing.
  std::optional<FsCall> call;
  std::size_t occurrence = 0;
  FaultEffect effect = FaultEffect::kFail;
  platform::Status status = platform::Status::kOther;
};

std::string Describe(const Fault& fault);

// One call as the caller saw it.
struct FsEvent {
  FsCall call = FsCall::kExist;
  std::string path;  // for calls on an open file: the path it was opened with
  platform::Status status = platform::Status::kOk;  // what the caller was told
  bool injected = false;                            // this call carried the fault
  // kOpen: the mode asked for, and whether the call made a new file.
  platform::OpenMode mode = platform::OpenMode::kOpenAlways;
  bool created = false;
  // kRead, kWrite: where, how many bytes asked for and how many moved.
  std::uint64_t offset = 0;
  std::size_t requested = 0;
  std::size_t transferred = 0;
  std::vector<std::uint8_t> data;  // kWrite: every byte asked to be written
  std::string target;              // kRename: the name asked for
  // The call succeeded, and the power cut that ended the run undid what it
  // did: a write after the file's last flush, a name made, removed or
  // changed (kOpen that made a file, kCreateFolder, kDelete, kRename,
  // kFinish) in a folder whose names were not put on the disk after it; or
  // either in a file or folder that the power cut took whole.
  bool lost = false;
};

// What a power cut reaches below the injector: the disk, as the layer that
// follows it keeps it (support/power_cut_file_system.h).
class PowerLine {
 public:
  PowerLine() = default;
  virtual ~PowerLine() = default;
  PowerLine(const PowerLine&) = delete;
  PowerLine& operator=(const PowerLine&) = delete;
  PowerLine(PowerLine&&) = delete;
  PowerLine& operator=(PowerLine&&) = delete;

  // The power fails after the calls made so far (`during`: the call made
  // last did not return, and keeps none of its promises). Puts the disk into
  // the state the cut leaves, and returns the calls whose changes it undid,
  // in whole or in part, by their number in the injector's count (from 0).
  virtual std::vector<std::size_t> Cut(bool during) = 0;
};

class FaultInjectingFile;
class FaultInjectingLock;

// The files it opens and the locks it hands out must be destroyed before it.
class FaultInjectingFileSystem : public ForwardingFileSystem {
 public:
  explicit FaultInjectingFileSystem(platform::FileSystem& target);
  ~FaultInjectingFileSystem() override;
  FaultInjectingFileSystem(const FaultInjectingFileSystem&) = delete;
  FaultInjectingFileSystem& operator=(const FaultInjectingFileSystem&) = delete;
  FaultInjectingFileSystem(FaultInjectingFileSystem&&) = delete;
  FaultInjectingFileSystem& operator=(FaultInjectingFileSystem&&) = delete;

  // Arms one fault, replacing any earlier one; counting goes on. At
  // occurrence 0 a kPowerCut fault fails the power at no call, only when
  // CutPower is called.
  void Arm(const Fault& fault);
  // Forgets the fault, the counts and the log.
  void Reset();
  // Where a kPowerCut fault cuts the power: the one hook for a cut. None by
  // default; `line` must outlive the injector's use of it.
  void ConnectPower(PowerLine* line) { power_ = line; }
  // The power fails now, after the calls made so far, as a kPowerCut fault
  // armed before them has it fail at a call (but nothing is thrown). Nothing
  // happens when no kPowerCut fault was armed, or the power failed already.
  void CutPower() { Cut(false); }
  // Whether a kPowerCut fault cuts the power `during` the call it is armed
  // at (the call does what it does, but no promise it makes holds: neither a
  // flush nor a rename puts anything on the disk; the call does not return),
  // or else before it.
  void CutDuringTheCall(bool during) { cut_during_ = during; }

  // After this many calls every further call fails with kOther (a run that
  // does not end is caught instead of hanging the test). 0: no limit.
  void SetCallLimit(std::size_t limit) {
    counter_.SetCallLimit(limit, Fault{.call = std::nullopt,
                                       .occurrence = 0,
                                       .effect = FaultEffect::kFail,
                                       .status = platform::Status::kOther});
  }

  std::size_t calls() const { return counter_.calls(); }
  std::size_t calls(FsCall call) const { return counter_.calls(call); }
  const std::vector<FsEvent>& log() const { return counter_.log(); }
  bool fired() const { return counter_.fired(); }
  bool limit_reached() const { return counter_.limit_reached(); }

  std::int32_t Exist(const std::string& path) override;
  platform::Status CreateFolder(const std::string& path) override;
  platform::Status OpenFile(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::File>& file) override;
  platform::Status FindEntry(const std::string& path, platform::EntryAttributes& found) override;
  platform::Status DeleteFile(const std::string& path) override;
  platform::Status RenameNoReplace(const std::string& from, const std::string& to) override;
  platform::Status ListNames(const std::string& folder, std::string_view prefix,
                             std::vector<std::string>& names) override;
  platform::Status FinishDeletions(const std::string& folder,
                                   std::span<const std::string_view> names) override;
  platform::Status FlushFolder(const std::string& folder) override;
  platform::Status LockStore(const std::string& folder,
                             std::unique_ptr<platform::StoreLock>& lock) override;

 private:
  friend class FaultInjectingFile;
  friend class FaultInjectingLock;

  // Counts and logs a call; the fault to inject into it, if this is its call.
  std::optional<Fault> Begin(FsCall call, const std::string& path);
  FsEvent& Last() { return counter_.last(); }
  // The position in the log of the call counted last.
  std::size_t LastEvent() const { return counter_.calls() - 1; }

  // Records the status of the call counted last, and ends the run as it
  // returns when the power fails during it. Returns the status.
  platform::Status Returned(platform::Status status);
  // The power fails: the run's files are closed and its locks let go, and
  // the power line cuts (`during` the call counted last).
  void Cut(bool during);

  CallCounter<FsEvent, Fault> counter_;
  PowerLine* power_ = nullptr;
  bool powered_ = false;  // a kPowerCut fault is armed and the power is on
  bool cut_during_ = false;
  bool cutting_ = false;  // the power fails as the current call returns
  // The files opened through this file system and not yet destroyed.
  std::vector<FaultInjectingFile*> files_;
  // The store locks handed out and not yet let go.
  std::vector<FaultInjectingLock*> locks_;
};

}  // namespace crustora::test
