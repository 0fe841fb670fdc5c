#pragma once

// The random-access data file layer: the store's folders, and whole records
// of the data files read and written by record number on fixed channels.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "store/catalogue.h"
#include "store/status.h"
#include "store/truth.h"

namespace crustora::store {

class DataFiles {
 public:
  explicit DataFiles(platform::FileSystem& fs) : fs_(fs) {}

  // Works out the three folders from the executable's path and creates the
  // data and control folders (one level each) when they are missing. An
  // executable's path whose folder is not absolute (platform::
  // IsAbsoluteFolder) gives no folders: nothing is made, and the store is
  // not held (kPathNotFound). A
  // folder that cannot be created is not reported. It then takes the run's
  // hold on the store (FileSystem::LockStore), kept until this is destroyed;
  // only with it, in a data folder that was there, are the deletions a run
  // left undone finished (FileSystem::FinishDeletions); what cannot be
  // finished is not reported.
  void ResolveFolders();

  // kOk while this run holds the store; kInUse while another run held it
  // when ResolveFolders asked; otherwise why it could not be had
  // (kPathNotFound before ResolveFolders, or without a data folder). A run
  // that does not hold the store changes nothing in it.
  Status StoreLockStatus() const { return StatusOf(lock_status_); }
  // Lets go of the store before the run ends, as its end would: the lock's
  // file goes with it, and nothing in the store is held open any more.
  void LetGoOfStore() { lock_.reset(); }

  // Each ends in the platform's path separator; empty until ResolveFolders.
  const std::string& ProgramFolder() const { return program_folder_; }
  const std::string& DataFolder() const { return data_folder_; }
  const std::string& ControlFolder() const { return control_folder_; }

  // -1 when DataFolder holds a normal or read-only file, or a folder, of that
  // name; 0 for none, for a hidden or system file, and on any failure. What
  // the search reported goes to `status` when given: kOk when it found an
  // entry (also a hidden or system one), kFileNotFound or kPathNotFound when
  // there is none, and otherwise the failure that kept it from knowing.
  std::int16_t DataFileExists(std::string_view name, Status* status = nullptr);

  // Opens DataFolder + name for reading and writing, shared, on the name's
  // channel. Returns the channel (21 to 28), or 0 when the open failed; the
  // reason goes to `status` when given.
  std::int32_t OpenDataFile(std::string_view name,
                            platform::OpenMode mode = platform::OpenMode::kOpenAlways,
                            Status* status = nullptr);

  // Fills the whole buffer from record n (1 or more); what lies beyond the
  // end of the file reads as zeros. On failure the buffer is left as it was.
  Status ReadRecord(std::int32_t channel, std::int32_t record, std::span<std::uint8_t> buffer);
  // Writes record n from the buffer: at most one record in record mode, the
  // whole buffer in byte mode. A short write is kDiskFull.
  Status WriteRecord(std::int32_t channel, std::int32_t record,
                     std::span<const std::uint8_t> buffer);
  // The length of the open file in bytes; 0 on failure.
  std::uint64_t DataFileSize(std::int32_t channel, Status* status = nullptr);
  // Returns once what was written on the channel is on the disk.
  Status FlushDataFile(std::int32_t channel);
  // Closing a channel that is not open does nothing.
  void CloseDataFile(std::int32_t channel);

  // Deletes DataFolder + name. What the suite keeps in place is refused and
  // stays, reported as kPermissionDenied: a hidden or system file, a folder,
  // a read-only file, a file another program holds open. A missing file is
  // kFileNotFound; any other failure is reported as itself
  // (DecidedOnTheFile, status.h).
  Status DeleteDataFile(std::string_view name);

  // Gives DataFolder + from the name DataFolder + to, only while no entry
  // has that name (kFileExists); never replaces a file.
  Status RenameDataFile(std::string_view from, std::string_view to);

  // The names in DataFolder that begin with `prefix` in any letter case (and
  // possibly others: the caller checks each name's exact form).
  Status ListDataFiles(std::string_view prefix, std::vector<std::string>& names);

  // Puts the names of DataFolder on the disk: every file made, deleted or
  // renamed in it so far. A failure leaves the names as they are.
  Status FlushDataFolder();
  // Puts the names of the program folder on the disk when ResolveFolders
  // made DATA or CONTROL in it (once), so that a power cut keeps them; kOk
  // when it made neither.
  Status FlushMadeFolders();

 private:
  struct OpenChannel {
    std::unique_ptr<platform::File> file;
    std::uint32_t record_length = 1;
    bool byte_mode = true;
  };

  OpenChannel* Find(std::int32_t channel);
  static std::uint64_t RecordOffset(const OpenChannel& open, std::int32_t record);

  platform::FileSystem& fs_;
  std::unique_ptr<platform::StoreLock> lock_;
  platform::Status lock_status_ = platform::Status::kPathNotFound;
  std::string program_folder_;
  std::string data_folder_;
  std::string control_folder_;
  bool made_folders_ = false;  // ResolveFolders made DATA or CONTROL
  std::array<OpenChannel, kLastChannel - kFirstChannel + 1> channels_;
};

}  // namespace crustora::store
