#include "startup/startup_check.h"

#include <utility>
#include <vector>

#include "store/bytes.h"

namespace crustora::startup {

using platform::Status;
using store::DataFiles;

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
    serial = store::LoadU32(store::At4(std::as_const(record), offset));
  }
  files.CloseDataFile(channel);
  return serial;
}

// Reads record 1 of the configuration into `image` and its serial into
// `serial`: kSerialMissingFile when the folder holds no configuration (or
// only a hidden or system one, which the search does not see). False when
// the configuration is there but is not exactly one record long, or when its
// existence or record cannot be established: a search, open or read that
// failed. Such a store is never taken for a new one, which would offer its
// data files for deletion.
bool ReadConfiguration(DataFiles& files, store::StoreConfig& image, std::uint32_t& serial) {
  serial = kSerialMissingFile;
  Status status = Status::kOk;
  if (files.DataFileExists(store::kConfigFile, &status) == 0) {
    return platform::Ok(status) || IsAbsent(status);
  }
  const std::int32_t channel = files.OpenDataFile(store::kConfigFile);
  if (channel == 0) return false;
  bool read = false;
  if (files.DataFileSize(channel, &status) == store::kStoreConfigSize && platform::Ok(status)) {
    // Read aside: a record only partly read must not become the image.
    store::StoreConfig record{};
    read = platform::Ok(files.ReadRecord(channel, 1, record));
    if (read) {
      image = record;
      serial = store::DatabaseSerial(image);
    }
  }
  files.CloseDataFile(channel);
  return read;
}

}  // namespace

bool SerialsDisagree(std::uint32_t config, std::uint32_t extras, std::uint32_t customer) {
  return (extras > 1U && extras != config) || (customer > 1U && customer != config);
}

std::int32_t StartupCheck(platform::Platform os, store::Store& store, StartupState& state) {
  DataFiles& files = store.files;
  files.ResolveFolders();

  std::uint32_t config_serial = 0;
  if (!ReadConfiguration(files, store.config_image, config_serial)) {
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

  store::StoreF32(store.config_image, store::field::kConfigVersion, store::kProgramVersion);

  // No lock guards the read, stamp and write-back: the suite takes none.
  const std::int32_t channel = files.OpenDataFile(store::kConfigFile);
  if (channel != 0) {
    (void)files.WriteRecord(channel, 1, store.config_image);
    files.CloseDataFile(channel);
  }
  return kPassed;
}

}  // namespace crustora::startup
