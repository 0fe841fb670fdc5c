#include "store/data_files.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/file_name.h"
#include "platform/split_path.h"

namespace crustora::store {

namespace {

// The store's own files, the only ones whose deletions a start finishes.
constexpr auto kStoreFileNames = [] {
  std::array<std::string_view, kCatalogue.size()> names{};
  std::transform(kCatalogue.begin(), kCatalogue.end(), names.begin(),
                 [](const CatalogueEntry& entry) { return entry.name; });
  return names;
}();

// Creates one folder level when `Exist` says it is missing; true when it
// was there already. `made` is set when this call made it.
bool EnsureFolder(platform::FileSystem& fs, const std::string& folder, bool& made) {
  if (fs.Exist(folder + "NUL") != 0) return true;
  // Not reported: later opens in it fail.
  if (platform::Ok(fs.CreateFolder(folder))) made = true;
  return false;
}

}  // namespace

void DataFiles::ResolveFolders() {
  std::string drive;
  std::string directory;
  std::string file_name;
  platform::SplitPath(fs_.ExecutablePath(), drive, directory, file_name);
  // Without the executable's folder, or with one that names a folder only
  // from the current folder or drive (Wine answers "UNC\server\share\..."
  // for a program started from a share), the folders stay unset and every
  // later operation fails, rather than act on whatever the current folder
  // holds.
  if (directory.empty() || !platform::IsAbsoluteFolder(drive + directory)) return;
  // The separator of the executable's own path; '\' on Windows.
  const char separator = directory.back() == '/' ? '/' : '\\';
  program_folder_ = drive + directory;
  data_folder_ = program_folder_ + "DATA" + separator;
  control_folder_ = program_folder_ + "CONTROL" + separator;
  const bool data_folder_was_there = EnsureFolder(fs_, data_folder_, made_folders_);
  // Two runs that changed one store at once could each keep the other's
  // deletions from being made. The hold is asked for once, without waiting:
  // a run that another holds off says so and changes nothing, and makes no
  // missing CONTROL either. DATA comes first: the hold is taken in it.
  lock_status_ = fs_.LockStore(data_folder_, lock_);
  if (!platform::Ok(lock_status_)) return;
  // A store folder that was there may hold a file whose deletion a run
  // answered Yes to and did not finish (ended before it, or the file held
  // open while another program took its name): that deletion is finished
  // first, so that nothing stays under a private name. A folder made just
  // now holds none. What is left stays for a later start.
  if (data_folder_was_there) {
    (void)fs_.FinishDeletions(data_folder_, kStoreFileNames);
  }
  (void)EnsureFolder(fs_, control_folder_, made_folders_);
}

std::int16_t DataFiles::DataFileExists(std::string_view name, Status* status) {
  Status result = Status::kOk;
  platform::EntryAttributes found;
  if (platform::IsBadFileName(name)) {
    result = Status::kBadFileName;
  } else if (data_folder_.empty()) {
    result = Status::kPathNotFound;
  } else {
    result = StatusOf(fs_.FindEntry(data_folder_ + std::string(name), found));
  }
  if (status != nullptr) *status = result;
  if (!Ok(result)) return 0;
  return (found.hidden || found.system) ? std::int16_t{0} : kTrue16;
}

std::int32_t DataFiles::OpenDataFile(std::string_view name, platform::OpenMode mode,
                                     Status* status) {
  Status result = Status::kOk;
  const ChannelAssignment assigned = AssignChannel(name);
  OpenChannel* slot = Find(assigned.channel);
  std::unique_ptr<platform::File> file;
  const std::string path = data_folder_ + std::string(name);
  if (platform::IsBadFileName(name)) {
    result = Status::kBadFileName;
  } else if (data_folder_.empty()) {
    result = Status::kPathNotFound;
  } else if (slot->file != nullptr) {
    result = Status::kChannelAlreadyOpen;
  } else {
    result = StatusOf(fs_.OpenFile(path, mode, file));
  }
  if (status != nullptr) *status = result;
  if (!Ok(result)) return 0;
  slot->file = std::move(file);
  slot->record_length = assigned.record_length;
  slot->byte_mode = assigned.byte_mode;
  return assigned.channel;
}

DataFiles::OpenChannel* DataFiles::Find(std::int32_t channel) {
  if (channel < kFirstChannel || channel > kLastChannel) return nullptr;
  return &channels_[static_cast<std::size_t>(channel - kFirstChannel)];
}

std::uint64_t DataFiles::RecordOffset(const OpenChannel& open, std::int32_t record) {
  const auto index = static_cast<std::uint64_t>(record) - 1;
  return open.byte_mode ? index : index * open.record_length;
}

Status DataFiles::ReadRecord(std::int32_t channel, std::int32_t record,
                             std::span<std::uint8_t> buffer) {
  OpenChannel* open = Find(channel);
  if (open == nullptr || open->file == nullptr) return Status::kChannelNotOpen;
  if (record < 1) return Status::kBadRecordNumber;
  // Read aside first so that a failed read leaves the caller's buffer alone.
  std::vector<std::uint8_t> data(buffer.size());
  const std::uint64_t offset = RecordOffset(*open, record);
  // The layer reads until the buffer is full or the file ends: what it did not
  // fill lies past the end of the file and reads as zeros.
  std::size_t filled = 0;
  const Status status = StatusOf(open->file->ReadAt(offset, data, filled));
  if (!Ok(status)) return status;
  std::fill(data.begin() + static_cast<std::ptrdiff_t>(filled), data.end(), std::uint8_t{0});
  std::copy(data.begin(), data.end(), buffer.begin());
  return Status::kOk;
}

Status DataFiles::WriteRecord(std::int32_t channel, std::int32_t record,
                              std::span<const std::uint8_t> buffer) {
  OpenChannel* open = Find(channel);
  if (open == nullptr || open->file == nullptr) return Status::kChannelNotOpen;
  if (record < 1) return Status::kBadRecordNumber;
  const std::size_t count =
      open->byte_mode ? buffer.size() : std::min<std::size_t>(open->record_length, buffer.size());
  std::size_t written = 0;
  const Status status =
      StatusOf(open->file->WriteAt(RecordOffset(*open, record), buffer.first(count), written));
  if (!Ok(status)) return status;
  return written < count ? Status::kDiskFull : Status::kOk;
}

std::uint64_t DataFiles::DataFileSize(std::int32_t channel, Status* status) {
  OpenChannel* open = Find(channel);
  std::uint64_t size = 0;
  Status result = Status::kChannelNotOpen;
  if (open != nullptr && open->file != nullptr) result = StatusOf(open->file->Size(size));
  if (!Ok(result)) size = 0;
  if (status != nullptr) *status = result;
  return size;
}

Status DataFiles::FlushDataFile(std::int32_t channel) {
  OpenChannel* open = Find(channel);
  if (open == nullptr || open->file == nullptr) return Status::kChannelNotOpen;
  return StatusOf(open->file->Flush());
}

void DataFiles::CloseDataFile(std::int32_t channel) {
  OpenChannel* open = Find(channel);
  if (open == nullptr || open->file == nullptr) return;
  (void)open->file->Close();  // a failed close is not reported; the entry is freed
  open->file.reset();
}

Status DataFiles::DeleteDataFile(std::string_view name) {
  if (platform::IsBadFileName(name)) return Status::kBadFileName;
  if (data_folder_.empty()) return Status::kPathNotFound;
  // The platform leaves in place what the suite keeps (a folder, a hidden or
  // system file), deciding on the file it deletes, not on an earlier look-up.
  return StatusOf(fs_.DeleteFile(data_folder_ + std::string(name)));
}

Status DataFiles::RenameDataFile(std::string_view from, std::string_view to) {
  if (platform::IsBadFileName(from) || platform::IsBadFileName(to)) return Status::kBadFileName;
  if (data_folder_.empty()) return Status::kPathNotFound;
  return StatusOf(
      fs_.RenameNoReplace(data_folder_ + std::string(from), data_folder_ + std::string(to)));
}

Status DataFiles::FlushDataFolder() {
  if (data_folder_.empty()) return Status::kPathNotFound;
  return StatusOf(fs_.FlushFolder(data_folder_));
}

Status DataFiles::FlushMadeFolders() {
  if (!made_folders_) return Status::kOk;
  const Status flushed = StatusOf(fs_.FlushFolder(program_folder_));
  if (Ok(flushed)) made_folders_ = false;  // on the disk: never flushed again
  return flushed;
}

Status DataFiles::ListDataFiles(std::string_view prefix, std::vector<std::string>& names) {
  names.clear();
  if (platform::IsBadFileName(prefix)) return Status::kBadFileName;
  if (data_folder_.empty()) return Status::kPathNotFound;
  return StatusOf(fs_.ListNames(data_folder_, prefix, names));
}

}  // namespace crustora::store
