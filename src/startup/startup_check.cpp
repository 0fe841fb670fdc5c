#include "startup/startup_check.h"

#include <utility>
#include <vector>

#include "store/bytes.h"

namespace crustora::startup {

using store::DataFiles;

namespace {

constexpr std::int32_t kPassed = 1;
constexpr std::int32_t kStopped = -1;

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

}  // namespace

bool SerialsDisagree(std::uint32_t config, std::uint32_t extras, std::uint32_t customer) {
  return (extras > 1U && extras != config) || (customer > 1U && customer != config);
}

std::int32_t StartupCheck(platform::Platform os, store::Store& store, StartupState& state) {
  DataFiles& files = store.files;
  files.ResolveFolders();

  std::uint32_t config_serial = kSerialMissingFile;
  if (files.DataFileExists(store::kConfigFile) != 0) {
    const std::int32_t channel = files.OpenDataFile(store::kConfigFile);
    if (channel == 0) {
      config_serial = kSerialUnreadable;
    } else {
      if (files.DataFileSize(channel) != store::kStoreConfigSize) {
        os.boxes.Show(kLengthErrorText, kLengthErrorTitle, kStopStyle);
        files.CloseDataFile(channel);
        return kStopped;
      }
      (void)files.ReadRecord(channel, 1, store.config_image);
      config_serial = store::DatabaseSerial(store.config_image);
      files.CloseDataFile(channel);
    }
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
    // Without a configuration file the image holds nothing read from or
    // written to it: writing it back would store a blank record.
    if (outcome == NewStoreOutcome::kNotWritten) return kPassed;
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
