#include "support/fault_injection.h"

#include <utility>

#include "support/print_status.h"

namespace crustora::test {

using platform::Status;

std::string_view FsCallName(FsCall call) {
  switch (call) {
    case FsCall::kExist:
      return "exist";
    case FsCall::kCreateFolder:
      return "create folder";
    case FsCall::kOpen:
      return "open";
    case FsCall::kFind:
      return "find";
    case FsCall::kDelete:
      return "delete";
    case FsCall::kRead:
      return "read";
    case FsCall::kWrite:
      return "write";
    case FsCall::kSize:
      return "size";
    case FsCall::kClose:
      return "close";
    case FsCall::kFlush:
      return "flush";
    case FsCall::kRename:
      return "rename";
    case FsCall::kList:
      return "list";
    case FsCall::kFinish:
      return "finish deletions";
  }
  return "unknown";
}

std::string Describe(const Fault& fault) {
  std::string text = "call " + std::to_string(fault.occurrence);
  if (fault.call.has_value()) text = std::string(FsCallName(*fault.call)) + " " + text;
  if (fault.effect == FaultEffect::kShort) return text + " moves half its bytes, if a write";
  if (fault.effect == FaultEffect::kEndRun) return text + " ends the run";
  return text + " fails with " + std::string(platform::StatusName(fault.status));
}

// A file opened through the injector: its reads, writes, size queries and
// close are counted and can fail like the injector's own calls.
class FaultInjectingFile : public platform::File {
 public:
  FaultInjectingFile(FaultInjectingFileSystem& owner, std::string path,
                     std::unique_ptr<platform::File> inner)
      : owner_(owner), path_(std::move(path)), inner_(std::move(inner)) {}

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& read) override {
    read = 0;
    const std::optional<Fault> fault = owner_.Begin(FsCall::kRead, path_);
    FsEvent& event = owner_.Last();
    event.offset = offset;
    event.requested = buffer.size();
    const Status status = fault.has_value() ? fault->status : inner_->ReadAt(offset, buffer, read);
    event.status = status;
    event.transferred = read;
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
    return status;
  }

  Status Size(std::uint64_t& size) override {
    size = 0;
    const std::optional<Fault> fault = owner_.Begin(FsCall::kSize, path_);
    const Status status = fault.has_value() ? fault->status : inner_->Size(size);
    owner_.Last().status = status;
    return status;
  }

  Status Flush() override {
    const std::optional<Fault> fault = owner_.Begin(FsCall::kFlush, path_);
    const Status status = fault.has_value() ? fault->status : inner_->Flush();
    owner_.Last().status = status;
    return status;
  }

  Status Close() override {
    const std::optional<Fault> fault = owner_.Begin(FsCall::kClose, path_);
    const Status status = fault.has_value() ? fault->status : inner_->Close();
    owner_.Last().status = status;
    return status;
  }

 private:
  FaultInjectingFileSystem& owner_;
  std::string path_;
  std::unique_ptr<platform::File> inner_;
};

std::optional<Fault> FaultInjectingFileSystem::Begin(FsCall call, const std::string& path) {
  FsEvent event;
  event.call = call;
  event.path = path;
  std::optional<Fault> fault = counter_.Count(std::move(event));
  if (fault.has_value() && fault->effect == FaultEffect::kEndRun) {
    Last().status = Status::kOther;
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
  return target().Exist(path);
}

Status FaultInjectingFileSystem::CreateFolder(const std::string& path) {
  const std::optional<Fault> fault = Begin(FsCall::kCreateFolder, path);
  const Status status = fault.has_value() ? fault->status : target().CreateFolder(path);
  Last().status = status;
  return status;
}

Status FaultInjectingFileSystem::OpenFile(const std::string& path, platform::OpenMode mode,
                                          std::unique_ptr<platform::File>& file) {
  file.reset();
  const std::optional<Fault> fault = Begin(FsCall::kOpen, path);
  Last().mode = mode;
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
  if (!platform::Ok(status)) return status;
  event.created = !existed;
  file = std::make_unique<FaultInjectingFile>(*this, path, std::move(inner));
  return status;
}

Status FaultInjectingFileSystem::FindEntry(const std::string& path,
                                           platform::EntryAttributes& found) {
  found = {};
  const std::optional<Fault> fault = Begin(FsCall::kFind, path);
  const Status status = fault.has_value() ? fault->status : target().FindEntry(path, found);
  Last().status = status;
  return status;
}

Status FaultInjectingFileSystem::DeleteFile(const std::string& path) {
  const std::optional<Fault> fault = Begin(FsCall::kDelete, path);
  const Status status = fault.has_value() ? fault->status : target().DeleteFile(path);
  Last().status = status;
  return status;
}

Status FaultInjectingFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  const std::optional<Fault> fault = Begin(FsCall::kRename, from);
  Last().target = to;
  const Status status = fault.has_value() ? fault->status : target().RenameNoReplace(from, to);
  Last().status = status;
  return status;
}

Status FaultInjectingFileSystem::ListNames(const std::string& folder, std::string_view prefix,
                                           std::vector<std::string>& names) {
  names.clear();
  const std::optional<Fault> fault = Begin(FsCall::kList, folder);
  const Status status =
      fault.has_value() ? fault->status : target().ListNames(folder, prefix, names);
  Last().status = status;
  return status;
}

Status FaultInjectingFileSystem::FinishDeletions(const std::string& folder) {
  const std::optional<Fault> fault = Begin(FsCall::kFinish, folder);
  const Status status = fault.has_value() ? fault->status : target().FinishDeletions(folder);
  Last().status = status;
  return status;
}

}  // namespace crustora::test
