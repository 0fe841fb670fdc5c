/*
 * Puts a counting and fault-injecting layer over another file system, and over the files and store
 * locks it hands out. An ordinary call goes through Begin, which logs it and decides its fate,
 * then to the target unless a fault takes its place, and then through Returned, which records the
 * status. Begin and Returned can both throw RunEnded, Begin before the target is touched and
 * Returned after it has answered. File and lock wrappers enter themselves in lists the file system
 * owns, so that a power cut can release whatever the run still holds. Last() means the call
 * counted most recently, so an event's details must be filled in before another call is counted.
 */
#include "support/fault_injection.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "support/print_status.h"

namespace crustora::test {

using platform::Status;

// The cases come from the list in the header, so a new kind gets its name without a change here. A
// value that is no kind's code, such as 13, falls out of the switch and yields "unknown".
std::string_view FsCallName(FsCall call) {
  switch (call) {
#define CRUSTORA_FS_CALL_NAME(kind, code, name) \
  case FsCall::kind:                            \
    return name;
    CRUSTORA_FS_CALLS(CRUSTORA_FS_CALL_NAME)
#undef CRUSTORA_FS_CALL_NAME
  }
  return "unknown";
}

// A read fault at occurrence 3 that cuts the power gives "read call 3 cuts the power"; with no
// kind set it is just "call 3 cuts the power". The status appears only for a plain failure,
// although kShort also reports it on calls other than writes.
std::string Describe(const Fault& fault) {
  std::string text = "call " + std::to_string(fault.occurrence);
  if (fault.call.has_value()) text = std::string(FsCallName(*fault.call)) + " " + text;
  if (fault.effect == FaultEffect::kShort) return text + " moves half its bytes, if a write";
  if (fault.effect == FaultEffect::kEndRun) return text + " ends the run";
  if (fault.effect == FaultEffect::kPowerCut) return text + " cuts the power";
  return text + " fails with " + std::string(platform::StatusName(fault.status));
}

// A file opened through the injector: its reads, writes, size queries and
// close are counted and can fail like the injector's own calls.
class FaultInjectingFile : public platform::File {
 public:
  FaultInjectingFile(FaultInjectingFileSystem& owner, std::string path,
                     std::unique_ptr<platform::File> inner)
      : owner_(owner), path_(std::move(path)), inner_(std::move(inner)) {
    // The list holds this object's address, which is why the wrapper can be neither copied nor
    // moved, and why the destructor takes the address out again.
    owner_.files_.push_back(this);
  }
  FaultInjectingFile(const FaultInjectingFile&) = delete;
  FaultInjectingFile& operator=(const FaultInjectingFile&) = delete;
  FaultInjectingFile(FaultInjectingFile&&) = delete;
  FaultInjectingFile& operator=(FaultInjectingFile&&) = delete;
  ~FaultInjectingFile() override { std::erase(owner_.files_, this); }

  // The process is gone: the system closes the file, and every later call on
  // it finds it closed.
  void Release() { inner_ = std::make_unique<Closed>(); }

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& read) override {
    read = 0;
    const std::optional<Fault> fault = owner_.Begin(FsCall::kRead, path_);
    // This reference points into the log's vector, so it holds only until the injector counts its
    // next call.
    FsEvent& event = owner_.Last();
    event.offset = offset;
    event.requested = buffer.size();
    // A fault of any effect that gets this far, kShort included, is a plain failure here: the
    // inner file is not asked and `read` stays 0.
    const Status status = fault.has_value() ? fault->status : inner_->ReadAt(offset, buffer, read);
    event.transferred = read;
    return owner_.Returned(status);
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                 std::size_t& written) override {
    written = 0;
    const std::optional<Fault> fault = owner_.Begin(FsCall::kWrite, path_);
    FsEvent& event = owner_.Last();
    event.offset = offset;
    event.requested = data.size();
    // The whole request is copied before anything is written, so a failed or short write still
    // logs all its bytes; `transferred` tells how many of them moved.
    event.data.assign(data.begin(), data.end());
    Status status = Status::kOk;
    if (!fault.has_value()) {
      status = inner_->WriteAt(offset, data, written);
    } else if (fault->effect == FaultEffect::kShort) {
      // The half is rounded down: 7 bytes become 3, and a single byte becomes an empty write. The
      // status is the inner file's own answer, so a real failure still shows through.
      status = inner_->WriteAt(offset, data.first(data.size() / 2), written);
    } else {
      status = fault->status;
    }
    // Must come before Returned, which may throw and would leave the count out of the log.
    event.transferred = written;
    return owner_.Returned(status);
  }

  Status Size(std::uint64_t& size) override {
    size = 0;
    const std::optional<Fault> fault = owner_.Begin(FsCall::kSize, path_);
    return owner_.Returned(fault.has_value() ? fault->status : inner_->Size(size));
  }

  Status Flush() override {
    const std::optional<Fault> fault = owner_.Begin(FsCall::kFlush, path_);
    return owner_.Returned(fault.has_value() ? fault->status : inner_->Flush());
  }

  Status Close() override {
    const std::optional<Fault> fault = owner_.Begin(FsCall::kClose, path_);
    return owner_.Returned(fault.has_value() ? fault->status : inner_->Close());
  }

 private:
  // What is left of a file whose process has gone.
  class Closed : public platform::File {
   public:
    Status ReadAt(std::uint64_t /*offset*/, std::span<std::uint8_t> /*buffer*/,
                  std::size_t& read) override {
      read = 0;
      return Status::kClosed;
    }
    Status WriteAt(std::uint64_t /*offset*/, std::span<const std::uint8_t> /*data*/,
                   std::size_t& written) override {
      written = 0;
      return Status::kClosed;
    }
    Status Size(std::uint64_t& size) override {
      size = 0;
      return Status::kClosed;
    }
    Status Flush() override { return Status::kClosed; }
    Status Close() override { return Status::kClosed; }
  };

  FaultInjectingFileSystem& owner_;
  std::string path_;
  // Release swaps in a Closed instead of clearing this, so the methods above can go on calling it
  // without a null test, and calls after a power cut are still counted and logged.
  std::unique_ptr<platform::File> inner_;
};

// The store's lock as the injector hands it to the run: a power cut lets go
// of it at once, as the system lets go of a process's locks when it ends.
class FaultInjectingLock : public platform::StoreLock {
 public:
  FaultInjectingLock(FaultInjectingFileSystem& owner, std::unique_ptr<platform::StoreLock> inner)
      : owner_(owner), inner_(std::move(inner)) {
    owner_.locks_.push_back(this);
  }
  FaultInjectingLock(const FaultInjectingLock&) = delete;
  FaultInjectingLock& operator=(const FaultInjectingLock&) = delete;
  FaultInjectingLock(FaultInjectingLock&&) = delete;
  FaultInjectingLock& operator=(FaultInjectingLock&&) = delete;
  ~FaultInjectingLock() override { std::erase(owner_.locks_, this); }

  // The wrapper stays listed until it is destroyed; by then it has nothing left to let go.
  void Release() { inner_.reset(); }

 private:
  FaultInjectingFileSystem& owner_;
  std::unique_ptr<platform::StoreLock> inner_;
};

FaultInjectingFileSystem::FaultInjectingFileSystem(platform::FileSystem& target)
    : ForwardingFileSystem(target) {}

FaultInjectingFileSystem::~FaultInjectingFileSystem() = default;

void FaultInjectingFileSystem::Arm(const Fault& fault) {
  counter_.Arm(fault);
  // Arming a fault of any other effect turns this off, and CutPower then does nothing.
  powered_ = fault.effect == FaultEffect::kPowerCut;
}

// The call limit, the connected power line, the choice of cutting during the call and the lists of
// open files and locks all outlast a reset.
void FaultInjectingFileSystem::Reset() {
  counter_.Reset();
  powered_ = false;
}

void FaultInjectingFileSystem::Cut(bool during) {
  if (!powered_) return;
  // Cleared first, so that a second cut, say CutPower after a fault has already fired, returns at
  // once.
  powered_ = false;
  // Files and locks go before the power line acts, so the run holds nothing open while the disk is
  // put into its new state. Release leaves both lists as they are, so the loops can walk them
  // directly.
  for (FaultInjectingFile* file : files_) file->Release();
  for (FaultInjectingLock* lock : locks_) lock->Release();
  if (power_ == nullptr) return;
  for (const std::size_t event : power_->Cut(during)) counter_.at(event).lost = true;
}

Status FaultInjectingFileSystem::Returned(Status status) {
  Last().status = status;
  if (cutting_) {
    // Cleared before the throw, so that calls made afterwards, for instance while the run's
    // objects are destroyed, return normally.
    cutting_ = false;
    Cut(true);
    throw RunEnded{};
  }
  return status;
}

// Has three outcomes: an empty result lets the call go ahead, a fault is left for the caller to
// apply, and RunEnded ends the run. When it throws, the details callers add afterwards, such as
// the open mode, the rename target or the written bytes, keep their defaults in the log.
std::optional<Fault> FaultInjectingFileSystem::Begin(FsCall call, const std::string& path) {
  FsEvent event;
  event.call = call;
  event.path = path;
  std::optional<Fault> fault = counter_.Count(std::move(event));
  // Must be tested before the branch below, which would otherwise end the run before the call is
  // made. The empty result makes the caller treat the call as an ordinary one, and Returned then
  // finds `cutting_` set.
  if (fault.has_value() && fault->effect == FaultEffect::kPowerCut && cut_during_) {
    cutting_ = true;  // the call is made; the power fails before it returns
    return std::nullopt;
  }
  if (fault.has_value() &&
      (fault->effect == FaultEffect::kEndRun || fault->effect == FaultEffect::kPowerCut)) {
    // The throw bypasses Returned, so the status is logged here.
    Last().status = Status::kOther;
    if (fault->effect == FaultEffect::kPowerCut) Cut(false);
    throw RunEnded{};
  }
  return fault;
}

std::int32_t FaultInjectingFileSystem::Exist(const std::string& path) {
  const std::optional<Fault> fault = Begin(FsCall::kExist, path);
  if (fault.has_value()) {
    // The caller sees only 0, so the log alone keeps the fault's status. Returned can be skipped
    // because a fault handed back by Begin means that no cut is pending.
    Last().status = fault->status;
    return 0;
  }
  const std::int32_t exists = target().Exist(path);
  // The answer "not there" is logged as what the caller learns: a failure
  // below the seam may stand behind it, with its line in the trail.
  (void)Returned(exists == 0 ? Status::kFileNotFound : Status::kOk);
  return exists;
}

Status FaultInjectingFileSystem::CreateFolder(const std::string& path) {
  const std::optional<Fault> fault = Begin(FsCall::kCreateFolder, path);
  return Returned(fault.has_value() ? fault->status : target().CreateFolder(path));
}

Status FaultInjectingFileSystem::OpenFile(const std::string& path, platform::OpenMode mode,
                                          std::unique_ptr<platform::File>& file) {
  file.reset();
  const std::optional<Fault> fault = Begin(FsCall::kOpen, path);
  // Set before the fault is looked at, so a failed open logs its mode too.
  Last().mode = mode;
  if (fault.has_value()) {
    Last().status = fault->status;
    return fault->status;
  }
  // Whether the open makes the file: asked of the target directly, so the
  // question is neither counted nor logged, nor failed below the seam.
  platform::EntryAttributes ignored;
  // Has to be learned before the open, which may itself create the file. A search that fails for
  // whatever reason counts as "not there".
  bool existed = false;
  {
    // The scope ends before the real open, so that a harness below the seam still counts and can
    // fail that one.
    const HarnessCalls harness;
    existed = platform::Ok(target().FindEntry(path, ignored));
  }
  std::unique_ptr<platform::File> inner;
  const Status status = target().OpenFile(path, mode, inner);
  if (platform::Ok(status)) {
    Last().created = !existed;
    // The wrapper is made before Returned runs, so a power cut during this open finds it in the
    // list and releases the new file as well.
    file = std::make_unique<FaultInjectingFile>(*this, path, std::move(inner));
  }
  return Returned(status);
}

Status FaultInjectingFileSystem::FindEntry(const std::string& path,
                                           platform::EntryAttributes& found) {
  found = {};
  const std::optional<Fault> fault = Begin(FsCall::kFind, path);
  return Returned(fault.has_value() ? fault->status : target().FindEntry(path, found));
}

Status FaultInjectingFileSystem::DeleteFile(const std::string& path) {
  const std::optional<Fault> fault = Begin(FsCall::kDelete, path);
  return Returned(fault.has_value() ? fault->status : target().DeleteFile(path));
}

Status FaultInjectingFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  const std::optional<Fault> fault = Begin(FsCall::kRename, from);
  // The event's path is the old name; the new one is kept here, even when the rename is made to
  // fail.
  Last().target = to;
  return Returned(fault.has_value() ? fault->status : target().RenameNoReplace(from, to));
}

Status FaultInjectingFileSystem::ListNames(const std::string& folder, std::string_view prefix,
                                           std::vector<std::string>& names) {
  // Emptied before Begin, so an injected failure cannot leave the caller with names from an
  // earlier listing.
  names.clear();
  const std::optional<Fault> fault = Begin(FsCall::kList, folder);
  return Returned(fault.has_value() ? fault->status : target().ListNames(folder, prefix, names));
}

Status FaultInjectingFileSystem::FinishDeletions(const std::string& folder,
                                                 std::span<const std::string_view> names) {
  const std::optional<Fault> fault = Begin(FsCall::kFinish, folder);
  return Returned(fault.has_value() ? fault->status : target().FinishDeletions(folder, names));
}

Status FaultInjectingFileSystem::FlushFolder(const std::string& folder) {
  const std::optional<Fault> fault = Begin(FsCall::kFlushFolder, folder);
  return Returned(fault.has_value() ? fault->status : target().FlushFolder(folder));
}

// The lock's file comes and goes in the folder, and holds nothing the
// program reads: a power cut that takes it takes nothing of the store.
Status FaultInjectingFileSystem::LockStore(const std::string& folder,
                                           std::unique_ptr<platform::StoreLock>& lock) {
  lock.reset();
  const std::optional<Fault> fault = Begin(FsCall::kLock, folder);
  std::unique_ptr<platform::StoreLock> held;
  const Status status = fault.has_value() ? fault->status : target().LockStore(folder, held);
  // Wrapped before Returned for the same reason as an opened file: a power cut during this call
  // must find the lock listed to let go of it. After a fault `held` is null and the caller's
  // `lock` stays empty.
  if (held != nullptr) lock = std::make_unique<FaultInjectingLock>(*this, std::move(held));
  return Returned(status);
}

}  // namespace crustora::test
