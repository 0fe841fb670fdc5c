#include "support/fault_injection.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "support/power_cut.h"
#include "support/print_status.h"

namespace crustora::test {

using platform::Status;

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
  // `identity`: the file in the power cut's model, while one is armed.
  FaultInjectingFile(FaultInjectingFileSystem& owner, std::string path,
                     std::unique_ptr<platform::File> inner, std::optional<std::size_t> identity)
      : owner_(owner), path_(std::move(path)), inner_(std::move(inner)), identity_(identity) {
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
    FsEvent& event = owner_.Last();
    event.offset = offset;
    event.requested = buffer.size();
    const Status status = fault.has_value() ? fault->status : inner_->ReadAt(offset, buffer, read);
    event.status = status;
    event.transferred = read;
    owner_.EndIfCutDuring();
    return status;
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                 std::size_t& written) override {
    written = 0;
    const std::optional<Fault> fault = owner_.Begin(FsCall::kWrite, path_);
    FsEvent& event = owner_.Last();
    event.offset = offset;
    event.requested = data.size();
    event.data.assign(data.begin(), data.end());
    Status status = Status::kOk;
    if (!fault.has_value()) {
      status = inner_->WriteAt(offset, data, written);
    } else if (fault->effect == FaultEffect::kShort) {
      status = inner_->WriteAt(offset, data.first(data.size() / 2), written);
    } else {
      status = fault->status;
    }
    event.status = status;
    event.transferred = written;
    if (owner_.power_cut_ != nullptr && identity_.has_value() && written > 0) {
      owner_.power_cut_->Wrote(
          owner_.LastEvent(), *identity_, offset,
          std::vector<std::uint8_t>(data.begin(),
                                    data.begin() + static_cast<std::ptrdiff_t>(written)));
    }
    owner_.EndIfCutDuring();
    return status;
  }

  Status Size(std::uint64_t& size) override {
    size = 0;
    const std::optional<Fault> fault = owner_.Begin(FsCall::kSize, path_);
    const Status status = fault.has_value() ? fault->status : inner_->Size(size);
    owner_.Last().status = status;
    owner_.EndIfCutDuring();
    return status;
  }

  Status Flush() override {
    const std::optional<Fault> fault = owner_.Begin(FsCall::kFlush, path_);
    const Status status = fault.has_value() ? fault->status : inner_->Flush();
    owner_.Last().status = status;
    if (owner_.power_cut_ != nullptr && identity_.has_value() && platform::Ok(status) &&
        owner_.Promises()) {
      owner_.power_cut_->Flushed(owner_.LastEvent(), *identity_);
    }
    owner_.EndIfCutDuring();
    return status;
  }

  Status Close() override {
    const std::optional<Fault> fault = owner_.Begin(FsCall::kClose, path_);
    const Status status = fault.has_value() ? fault->status : inner_->Close();
    owner_.Last().status = status;
    owner_.EndIfCutDuring();
    return status;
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
  std::unique_ptr<platform::File> inner_;
  std::optional<std::size_t> identity_;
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
  power_cut_.reset();
  if (fault.effect == FaultEffect::kPowerCut) power_cut_ = std::make_unique<PowerCut>();
}

void FaultInjectingFileSystem::Reset() {
  counter_.Reset();
  power_cut_.reset();
}

void FaultInjectingFileSystem::CutPower() {
  if (power_cut_ == nullptr) return;
  for (FaultInjectingFile* file : files_) file->Release();
  for (FaultInjectingLock* lock : locks_) lock->Release();
  pending_at_cut_ = power_cut_->Pending();
  const std::vector<bool> keep = keep_ ? keep_(pending_at_cut_) : std::vector<bool>{};
  for (const std::size_t event : power_cut_->Cut(keep)) counter_.at(event).lost = true;
  power_cut_.reset();
}

void FaultInjectingFileSystem::EndIfCutDuring() {
  if (!cutting_) return;
  cutting_ = false;
  CutPower();
  throw RunEnded{};
}

std::optional<Fault> FaultInjectingFileSystem::Begin(FsCall call, const std::string& path) {
  FsEvent event;
  event.call = call;
  event.path = path;
  std::optional<Fault> fault = counter_.Count(std::move(event));
  if (fault.has_value() && fault->effect == FaultEffect::kPowerCut && cut_during_) {
    cutting_ = true;  // the call is made; the power fails before it returns
    return std::nullopt;
  }
  if (fault.has_value() &&
      (fault->effect == FaultEffect::kEndRun || fault->effect == FaultEffect::kPowerCut)) {
    Last().status = Status::kOther;
    if (fault->effect == FaultEffect::kPowerCut) CutPower();
    throw RunEnded{};
  }
  return fault;
}

std::int32_t FaultInjectingFileSystem::Exist(const std::string& path) {
  const std::optional<Fault> fault = Begin(FsCall::kExist, path);
  if (fault.has_value()) {
    Last().status = fault->status;
    return 0;
  }
  const std::int32_t exists = target().Exist(path);
  // The answer "not there" is logged as what the caller learns: a failure
  // below the seam may stand behind it, with its line in the trail.
  if (exists == 0) Last().status = platform::Status::kFileNotFound;
  EndIfCutDuring();
  return exists;
}

Status FaultInjectingFileSystem::CreateFolder(const std::string& path) {
  const std::optional<Fault> fault = Begin(FsCall::kCreateFolder, path);
  const std::filesystem::path folder = PowerCut::PathOf(path);
  if (power_cut_ != nullptr) power_cut_->SnapshotFolder(folder.parent_path());
  const Status status = fault.has_value() ? fault->status : target().CreateFolder(path);
  Last().status = status;
  if (power_cut_ != nullptr && platform::Ok(status)) power_cut_->FolderMade(LastEvent(), folder);
  EndIfCutDuring();
  return status;
}

Status FaultInjectingFileSystem::OpenFile(const std::string& path, platform::OpenMode mode,
                                          std::unique_ptr<platform::File>& file) {
  file.reset();
  const std::optional<Fault> fault = Begin(FsCall::kOpen, path);
  Last().mode = mode;
  const std::filesystem::path entry = PowerCut::PathOf(path);
  if (power_cut_ != nullptr) power_cut_->SnapshotFolder(entry.parent_path());
  if (fault.has_value()) {
    Last().status = fault->status;
    return fault->status;
  }
  // Whether the open makes the file: asked of the target directly, so the
  // question is neither counted nor logged, nor failed below the seam.
  platform::EntryAttributes ignored;
  bool existed = false;
  {
    const HarnessCalls harness;
    existed = platform::Ok(target().FindEntry(path, ignored));
  }
  std::unique_ptr<platform::File> inner;
  const Status status = target().OpenFile(path, mode, inner);
  FsEvent& event = Last();
  event.status = status;
  if (!platform::Ok(status)) {
    EndIfCutDuring();
    return status;
  }
  event.created = !existed;
  std::optional<std::size_t> identity;
  if (power_cut_ != nullptr) {
    identity = power_cut_->Opened(entry, event.created);
    if (event.created) power_cut_->NamesChanged(LastEvent(), entry.parent_path());
  }
  file = std::make_unique<FaultInjectingFile>(*this, path, std::move(inner), identity);
  EndIfCutDuring();
  return status;
}

Status FaultInjectingFileSystem::FindEntry(const std::string& path,
                                           platform::EntryAttributes& found) {
  found = {};
  const std::optional<Fault> fault = Begin(FsCall::kFind, path);
  const Status status = fault.has_value() ? fault->status : target().FindEntry(path, found);
  Last().status = status;
  EndIfCutDuring();
  return status;
}

Status FaultInjectingFileSystem::DeleteFile(const std::string& path) {
  const std::optional<Fault> fault = Begin(FsCall::kDelete, path);
  const std::filesystem::path folder = PowerCut::PathOf(path).parent_path();
  if (power_cut_ != nullptr) power_cut_->SnapshotFolder(folder);
  const Status status = fault.has_value() ? fault->status : target().DeleteFile(path);
  Last().status = status;
  if (power_cut_ != nullptr && platform::Ok(status)) power_cut_->NamesChanged(LastEvent(), folder);
  EndIfCutDuring();
  return status;
}

Status FaultInjectingFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  const std::optional<Fault> fault = Begin(FsCall::kRename, from);
  Last().target = to;
  const std::filesystem::path folder = PowerCut::PathOf(to).parent_path();
  if (power_cut_ != nullptr) power_cut_->SnapshotFolder(folder);
  const Status status = fault.has_value() ? fault->status : target().RenameNoReplace(from, to);
  Last().status = status;
  // Both names are in one folder, whose names the call put on the disk
  // (unless the power failed before it returned: then the rename is one
  // change more, kept whole or not at all).
  if (power_cut_ != nullptr && platform::Ok(status)) {
    if (Promises()) {
      power_cut_->Synced(LastEvent(), folder);
    } else {
      power_cut_->NamesChanged(LastEvent(), folder);
    }
  }
  EndIfCutDuring();
  return status;
}

Status FaultInjectingFileSystem::ListNames(const std::string& folder, std::string_view prefix,
                                           std::vector<std::string>& names) {
  names.clear();
  const std::optional<Fault> fault = Begin(FsCall::kList, folder);
  const Status status =
      fault.has_value() ? fault->status : target().ListNames(folder, prefix, names);
  Last().status = status;
  EndIfCutDuring();
  return status;
}

Status FaultInjectingFileSystem::FinishDeletions(const std::string& folder,
                                                 std::span<const std::string_view> names) {
  const std::optional<Fault> fault = Begin(FsCall::kFinish, folder);
  const std::filesystem::path found = PowerCut::PathOf(folder);
  if (power_cut_ != nullptr) power_cut_->SnapshotFolder(found);
  const Status status = fault.has_value() ? fault->status : target().FinishDeletions(folder, names);
  Last().status = status;
  if (power_cut_ != nullptr && platform::Ok(status)) power_cut_->NamesChanged(LastEvent(), found);
  EndIfCutDuring();
  return status;
}

Status FaultInjectingFileSystem::FlushFolder(const std::string& folder) {
  const std::optional<Fault> fault = Begin(FsCall::kFlushFolder, folder);
  const std::filesystem::path found = PowerCut::PathOf(folder);
  if (power_cut_ != nullptr) power_cut_->SnapshotFolder(found);
  const Status status = fault.has_value() ? fault->status : target().FlushFolder(folder);
  Last().status = status;
  if (power_cut_ != nullptr && platform::Ok(status) && Promises()) {
    power_cut_->Synced(LastEvent(), found);
  }
  EndIfCutDuring();
  return status;
}

// The lock's file comes and goes in the folder, and holds nothing the
// program reads: a power cut that takes it takes nothing of the store.
Status FaultInjectingFileSystem::LockStore(const std::string& folder,
                                           std::unique_ptr<platform::StoreLock>& lock) {
  lock.reset();
  const std::optional<Fault> fault = Begin(FsCall::kLock, folder);
  std::unique_ptr<platform::StoreLock> held;
  const Status status = fault.has_value() ? fault->status : target().LockStore(folder, held);
  Last().status = status;
  if (held != nullptr) lock = std::make_unique<FaultInjectingLock>(*this, std::move(held));
  EndIfCutDuring();
  return status;
}

}  // namespace crustora::test
