/*
 * Forwards file system calls to a target and, between Follow and the next Cut or Ignore, reports
 * those that change the disk to a PowerCut model. A changing call first settles the promise left
 * by an earlier flush or rename, then captures what the model needs from before the change, and
 * only then forwards. Writes and changed names are reported at once as pending, while flushes and
 * renames leave a promise, at most one at a time. Cut breaks or settles that promise, lets the
 * model rewrite the folders and stops following.
 */
#include "support/power_cut_file_system.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/call_counter.h"
#include "support/power_cut.h"
#include "support/private_name.h"

namespace crustora::test {

using platform::Status;

// A file opened while the disk is followed: its writes are changes not yet
// on the disk, and a flush that returns puts them there.
class PowerCutFile : public platform::File {
 public:
  PowerCutFile(PowerCutFileSystem& owner, std::unique_ptr<platform::File> inner,
               std::size_t identity)
      : owner_(owner), model_(owner.model_.get()), inner_(std::move(inner)), identity_(identity) {}

  // Reads don't settle: a waiting promise stays until the next changing call or Cut.
  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& read) override {
    return inner_->ReadAt(offset, buffer, read);
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                 std::size_t& written) override {
    owner_.Settle();
    std::vector<std::uint8_t> was;
    // Read before the write replaces them; the model needs the old bytes to tell which sectors
    // changed.
    if (Followed()) was = owner_.model_->BytesAt(identity_, offset, data.size());
    const Status status = inner_->WriteAt(offset, data, written);
    // Depends on the bytes written, not on the status, so a write that failed part way still
    // leaves its first part pending.
    if (Followed() && written > 0) {
      owner_.model_->Wrote(owner_.call_number_(), identity_, offset,
                           std::vector<std::uint8_t>(
                               data.begin(), data.begin() + static_cast<std::ptrdiff_t>(written)),
                           was);
    }
    return status;
  }

  Status Size(std::uint64_t& size) override { return inner_->Size(size); }

  Status Flush() override {
    owner_.Settle();
    const Status status = inner_->Flush();
    if (Followed() && platform::Ok(status)) {
      // The model isn't told yet: if the power fails during this very call, the flushed bytes must
      // still count as pending.
      owner_.promise_ = PowerCutFileSystem::Promise{owner_.call_number_(), identity_, {}, false};
    }
    return status;
  }

  Status Close() override { return inner_->Close(); }

 private:
  // Whether the model it was opened under still follows the disk.
  bool Followed() const { return owner_.model_ != nullptr && owner_.model_.get() == model_; }

  PowerCutFileSystem& owner_;
  // Only compared, never dereferenced: Ignore and Cut destroy the model while files opened under
  // it may still exist.
  const PowerCut* model_;
  std::unique_ptr<platform::File> inner_;
  std::size_t identity_;
};

PowerCutFileSystem::PowerCutFileSystem(platform::FileSystem& target)
    : ForwardingFileSystem(target) {}

// Defined here because the header only declares PowerCut, and destroying model_ needs the complete
// type.
PowerCutFileSystem::~PowerCutFileSystem() = default;

void PowerCutFileSystem::Follow(FaultInjectingFileSystem& injector) {
  model_ = std::make_unique<PowerCut>();
  // Calls are numbered from 0: with three counted, the one being made is 2. The injector is held
  // by reference, so it must outlive its use here.
  call_number_ = [&injector] { return injector.calls() - 1; };
  injector.ConnectPower(this);
  promise_.reset();
  needs_at_cut_.clear();
}

void PowerCutFileSystem::Ignore() {
  model_.reset();
  promise_.reset();
}

// Needs a model; Settle checks for one first.
void PowerCutFileSystem::Keep(Promise promise) {
  if (promise.file.has_value()) {
    model_->Flushed(promise.call, *promise.file);
  } else {
    model_->Synced(promise.call, promise.folder);
  }
}

// Runs before a changing call is forwarded, since a further call being made shows that the earlier
// one returned.
void PowerCutFileSystem::Settle() {
  if (!promise_.has_value()) return;
  if (model_ != nullptr) Keep(*promise_);
  promise_.reset();
}

std::vector<std::size_t> PowerCutFileSystem::Cut(bool during) {
  if (model_ == nullptr) return {};
  // The call the power failed during did not return: its promise is broken,
  // and its rename one change more.
  if (promise_.has_value() && during && promise_->call == call_number_()) {
    // A broken flush needs no report, as its changes are still pending, but the model hasn't heard
    // of the rename yet. With a promise from call 4, a cut during call 4 breaks it, while one
    // during call 5 leaves it to be settled below.
    if (promise_->rename) model_->NamesChanged(promise_->call, promise_->folder);
    promise_.reset();
  }
  Settle();
  // Taken before the model is cut and destroyed, so that tests can still read it afterwards.
  needs_at_cut_ = model_->Needs();
  const std::vector<bool> keep = keep_ ? keep_(needs_at_cut_.size()) : std::vector<bool>{};
  std::vector<std::size_t> lost = model_->Cut(keep);
  model_.reset();
  return lost;
}

Status PowerCutFileSystem::CreateFolder(const std::string& path) {
  if (model_ == nullptr) return target().CreateFolder(path);
  Settle();
  const std::filesystem::path folder = PowerCut::PathOf(path);
  // Must precede the call: the first snapshot counts as what the disk holds, and would otherwise
  // include the new folder as durable.
  model_->SnapshotFolder(folder.parent_path());
  const Status status = target().CreateFolder(path);
  if (platform::Ok(status)) model_->FolderMade(call_number_(), folder);
  return status;
}

Status PowerCutFileSystem::OpenFile(const std::string& path, platform::OpenMode mode,
                                    std::unique_ptr<platform::File>& file) {
  if (model_ == nullptr) return target().OpenFile(path, mode, file);
  file.reset();
  Settle();
  const std::filesystem::path entry = PowerCut::PathOf(path);
  model_->SnapshotFolder(entry.parent_path());
  // Whether the open makes the file: asked of the target as the tests' own
  // question, neither counted nor failed below the seam.
  bool existed = false;
  {
    const HarnessCalls harness;
    platform::EntryAttributes ignored;
    // Has to be asked before the open, after which a file just made looks like one that was there.
    existed = platform::Ok(target().FindEntry(path, ignored));
  }
  std::unique_ptr<platform::File> inner;
  const Status status = target().OpenFile(path, mode, inner);
  if (!platform::Ok(status)) return status;
  const std::size_t identity = model_->Opened(entry, !existed);
  if (!existed) model_->NamesChanged(call_number_(), entry.parent_path());
  file = std::make_unique<PowerCutFile>(*this, std::move(inner), identity);
  return status;
}

Status PowerCutFileSystem::DeleteFile(const std::string& path) {
  if (model_ == nullptr) return target().DeleteFile(path);
  Settle();
  const std::filesystem::path folder = PowerCut::PathOf(path).parent_path();
  model_->SnapshotFolder(folder);
  // Where the layer below moves the file before it removes it, if it does.
  std::optional<std::filesystem::path> aside;
  // The private name is built from the name on the disk: deleting "DATA.DB" where the disk holds
  // "data.db" gives ".data.db.<inode>.removing" on POSIX. It is worked out before the deletion,
  // while the file can still be looked at; a link or a missing entry gets none.
  const std::filesystem::path file = PowerCut::SpellingOnDisk(PowerCut::PathOf(path));
  std::error_code error;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
    aside = PrivateNameOf(file);
  }
  const Status status = target().DeleteFile(path);
  if (platform::Ok(status)) model_->NamesChanged(call_number_(), folder, aside);
  return status;
}

// Both names are in one folder, whose names the call puts on the disk.
Status PowerCutFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (model_ == nullptr) return target().RenameNoReplace(from, to);
  Settle();
  const std::filesystem::path folder = PowerCut::PathOf(to).parent_path();
  model_->SnapshotFolder(folder);
  const Status status = target().RenameNoReplace(from, to);
  // NamesChanged isn't called here: settling makes the folder's names durable in one step, and
  // only a cut during the rename turns it into a pending change.
  if (platform::Ok(status)) promise_ = Promise{call_number_(), std::nullopt, folder, true};
  return status;
}

Status PowerCutFileSystem::FinishDeletions(const std::string& folder,
                                           std::span<const std::string_view> names) {
  if (model_ == nullptr) return target().FinishDeletions(folder, names);
  Settle();
  const std::filesystem::path found = PowerCut::PathOf(folder);
  model_->SnapshotFolder(found);
  const Status status = target().FinishDeletions(folder, names);
  // These removals stay pending until a later rename in the folder or FlushFolder is settled.
  if (platform::Ok(status)) model_->NamesChanged(call_number_(), found);
  return status;
}

Status PowerCutFileSystem::FlushFolder(const std::string& folder) {
  if (model_ == nullptr) return target().FlushFolder(folder);
  Settle();
  const std::filesystem::path found = PowerCut::PathOf(folder);
  model_->SnapshotFolder(found);
  const Status status = target().FlushFolder(folder);
  if (platform::Ok(status)) promise_ = Promise{call_number_(), std::nullopt, found, false};
  return status;
}

}  // namespace crustora::test
