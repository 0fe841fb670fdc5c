#include "startup/startup_check.h"

#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "startup/new_store.h"

namespace crustora::startup {

using store::DataFiles;
using store::Status;

namespace {

constexpr std::int32_t kPassed = 1;
constexpr std::int32_t kStopped = -1;

// What a search reports for an entry that is not there.
bool IsAbsent(Status status) {
  return status == Status::kFileNotFound || status == Status::kPathNotFound;
}

// The copy of the database serial in record 1 of a data file.
std::uint32_t FileSerial(DataFiles& files, std::string_view name, std::size_t offset) {
  if (files.DataFileExists(name) == 0) return kSerialMissingFile;
  const std::int32_t channel = files.OpenDataFile(name);
  if (channel == 0) return kSerialUnreadable;
  const std::uint32_t record_length = store::AssignChannel(name).record_length;
  std::uint32_t serial = kSerialUnreadable;
  if (files.DataFileSize(channel) >= record_length) {
    std::vector<std::uint8_t> record(record_length, 0);
    (void)files.ReadRecord(channel, 1, record);
    serial = platform::DecodeU32(platform::At4(std::as_const(record), offset));
  }
  files.CloseDataFile(channel);
  return serial;
}

// What the configuration turned out to be.
enum class Configuration {
  kRead,      // one record, read into the image
  kMissing,   // none in the folder (or only a hidden or system one)
  kRefused,   // there, but the open was refused: read-only, held, no rights
  kUnusable,  // not one record long, or its existence or record not established
};

// Reads record 1 of the configuration into `image` and its serial into
// `serial` (kSerialMissingFile when there is none). A configuration that is
// there but not exactly one record long, or whose existence or record cannot
// be established (a search, open, size or read that failed), is never taken
// for a missing one, which would offer the store's data files for deletion.
Configuration ReadConfiguration(DataFiles& files, store::StoreConfig& image,
                                std::uint32_t& serial) {
  serial = kSerialMissingFile;
  Status status = Status::kOk;
  if (files.DataFileExists(store::kConfigFile, &status) == 0) {
    return store::Ok(status) || IsAbsent(status) ? Configuration::kMissing
                                                 : Configuration::kUnusable;
  }
  // Not created should it have gone since the search: an empty configuration
  // made here would stop every later start.
  const std::int32_t channel =
      files.OpenDataFile(store::kConfigFile, platform::OpenMode::kOpenExisting, &status);
  if (channel == 0) {
    return status == Status::kPermissionDenied || status == Status::kReadOnlyMedium
               ? Configuration::kRefused
               : Configuration::kUnusable;
  }
  Configuration result = Configuration::kUnusable;
  if (files.DataFileSize(channel, &status) == store::kStoreConfigSize && store::Ok(status)) {
    // Read aside: a record only partly read must not become the image.
    store::StoreConfig record{};
    if (store::Ok(files.ReadRecord(channel, 1, record))) {
      image = record;
      serial = store::DatabaseSerial(image);
      result = Configuration::kRead;
    }
  }
  files.CloseDataFile(channel);
  return result;
}

// Writes the stamped image back into the configuration it was read from,
// and only there. The suite takes no lock, so the file is looked at once
// more: one that has gone meanwhile (another run removed the sample) is not
// made anew, and one that no longer holds the record read (another program
// saved or replaced it since) is not written over. Nothing is shown.
void WriteBack(DataFiles& files, const store::StoreConfig& last_read,
               const store::StoreConfig& image) {
  const std::int32_t channel =
      files.OpenDataFile(store::kConfigFile, platform::OpenMode::kOpenExisting);
  if (channel == 0) return;
  store::StoreConfig now{};
  if (store::Ok(files.ReadRecord(channel, 1, now)) && now == last_read) {
    (void)files.WriteRecord(channel, 1, image);
  }
  files.CloseDataFile(channel);
}

}  // namespace

std::string InUseText(std::string_view data_folder) {
  return "Data in " + std::string(data_folder) +
         " is in use by another run of RemoveSampleData!\r\n"
         "Nothing was changed.  Start it again when the\r\n"
         "other run has ended.";
}

bool SerialsDisagree(std::uint32_t config, std::uint32_t extras, std::uint32_t customer) {
  return (extras > 1U && extras != config) || (customer > 1U && customer != config);
}

std::int32_t StartupCheck(platform::Platform os, store::Store& store, StartupState& state) {
  DataFiles& files = store.files;
  files.ResolveFolders();

  // Without the run's hold on the store nothing is read, asked or written:
  // another run at work would see this one's opens and refuse its own
  // deletions. Its box is shown at once, never after a wait.
  const Status locked = files.StoreLockStatus();
  if (locked == Status::kInUse) {
    os.boxes.Show(InUseText(files.DataFolder()), kInUseTitle, kStopStyle);
    return kStopped;
  }
  if (!store::Ok(locked)) {
    os.boxes.Show(kCreationErrorText, kCreationErrorTitle, kStopStyle);
    return kStopped;
  }

  std::uint32_t config_serial = 0;
  switch (ReadConfiguration(files, store.config_image, config_serial)) {
    case Configuration::kRead:
    case Configuration::kMissing:
      break;
    case Configuration::kRefused:
      // A configuration that cannot be opened cannot take a new store either:
      // it is reported as the new store's would be, with nothing asked,
      // deleted or written. Were the new store set up, a lock released a
      // moment later would let it ask its questions and write over the live
      // configuration.
      os.boxes.Show(kCreationErrorText, kCreationErrorTitle, kStopStyle);
      return kPassed;
    case Configuration::kUnusable:
      os.boxes.Show(kLengthErrorText, kLengthErrorTitle, kStopStyle);
      return kStopped;
  }

  // Both copies are read on every run that gets here, used or not.
  const std::uint32_t extras_serial = FileSerial(files, store::kExtrasFile, kExtrasSerialOffset);
  const std::uint32_t customer_serial =
      FileSerial(files, store::kCustomerFile, kCustomerSerialOffset);

  if (config_serial <= 1U) {
    const NewStoreOutcome outcome = InitialiseNewStore(os, store, state);
    if (state.new_store_cancelled == -1) {
      state.new_store_cancelled = 0;
      return kStopped;
    }
    // Unless the new record was written and read back whole, the image holds
    // nothing that is in the file: writing it back would store a blank
    // record, or put the old one back over the new.
    if (outcome != NewStoreOutcome::kCreated) return kPassed;
  } else if (SerialsDisagree(config_serial, extras_serial, customer_serial)) {
    os.boxes.Show(kSerialErrorText, kSerialErrorTitle, kStopStyle);
    return kStopped;
  }

  // The record as the file held it when it was read (or written, for a new
  // store), before the stamp.
  const store::StoreConfig last_read = store.config_image;
  store::WriteF32(store.config_image, store::field::kConfigVersion, store::kProgramVersion);
  WriteBack(files, last_read, store.config_image);
  return kPassed;
}

}  // namespace crustora::startup
