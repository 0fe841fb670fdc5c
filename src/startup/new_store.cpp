#include "startup/new_store.h"

#include "crustora/settings.h"
#include "platform/date_text.h"

namespace crustora::startup {

using platform::OpenMode;
using platform::Status;
using store::DataFiles;

namespace {

constexpr std::size_t kPasswordLength = 16;

std::string PadPassword(std::string_view password) {
  std::string padded(password.substr(0, kPasswordLength));
  padded.resize(kPasswordLength, ' ');
  return padded;
}

void ShowCreationError(platform::MessageBoxes& boxes) {
  boxes.Show(kCreationErrorText, kCreationErrorTitle, kStopStyle);
}

// Whether the configuration file could take a new record. A file that exists
// but cannot be opened (held exclusively by another program, read-only, no
// rights) cannot; a missing one will be created, and `missing` says so.
bool ConfigurationWritable(DataFiles& files, bool& missing) {
  Status status = Status::kOk;
  const std::int32_t channel =
      files.OpenDataFile(store::kConfigFile, OpenMode::kOpenExisting, &status);
  missing = channel == 0 && status == Status::kFileNotFound;
  if (channel == 0) return missing;
  files.CloseDataFile(channel);
  return true;
}

}  // namespace

NewStoreSettings NewStoreSettingsOfThisBuild() {
  return {settings::kInitialPassword, settings::kScrambleKey, settings::kPlaceholderEmail};
}

std::string_view RefusalTitle(std::string_view file) {
  return file == store::kOrderFile ? "WARNING" : "WARNING!";
}

std::string SerialTimeText(const platform::LocalTime& time) {
  // The seconds since midnight as the number seconds.milliseconds is written
  // (no leading zeros, no digit at all for 0 seconds, the milliseconds
  // without trailing zeros), with the decimal point left out. Exactly
  // midnight is written "0", and that leading zero is dropped too.
  const int seconds = time.hour * 3600 + time.minute * 60 + time.second;
  std::string text = seconds == 0 ? std::string() : std::to_string(seconds);
  if (time.millisecond != 0) {
    std::string fraction = std::to_string(1000 + time.millisecond).substr(1);
    fraction.resize(fraction.find_last_not_of('0') + 1);
    text.append(fraction);
  }
  if (text.size() > 7) text = text.substr(text.size() - 7);
  return text;
}

std::uint32_t NewDatabaseSerial(std::int32_t day_of_year, std::string_view time_text) {
  // At most three digits of day and seven of time: 3669999999 fits 32 bits.
  auto serial = static_cast<std::uint64_t>(day_of_year);
  for (const char digit : time_text) serial = serial * 10 + static_cast<std::uint64_t>(digit - '0');
  // 0 and 1 would make the next start set up a new store again, and the
  // sample's serial would let the store be removed as sample data: such an
  // instant takes the next serial a store may have.
  while (serial <= 1 || serial == store::kSampleDatabaseSerial) ++serial;
  return static_cast<std::uint32_t>(serial);
}

store::StoreConfig NewStoreConfig(const NewStoreSettings& settings, std::uint32_t serial,
                                  std::string_view month, KeystreamCache& cache) {
  store::NewStoreValues values;
  values.password65 =
      ScramblePassword(PadPassword(settings.initial_password), settings.scramble_key, cache);
  values.blank_password =
      ScramblePassword(std::string(kPasswordLength, ' '), settings.scramble_key, cache);
  values.database_serial = serial;
  values.month = std::string(month);
  values.email = std::string(settings.placeholder_email);
  return store::NewStoreRecord(values);
}

NewStoreOutcome InitialiseNewStore(platform::Platform os, store::Store& store,
                                   StartupState& state) {
  DataFiles& files = store.files;

  // Nothing is deleted for a new store that could not be written anyway.
  bool config_missing = false;
  if (!ConfigurationWritable(files, config_missing)) {
    ShowCreationError(os.boxes);
    return NewStoreOutcome::kNotWritten;
  }

  for (const std::string_view name : store::kDataFiles) {
    if (files.DataFileExists(name) == 0) continue;
    if (os.boxes.Show("Delete File: " + std::string(name), kConfirmTitle, kConfirmStyle) ==
        platform::kIdYes) {
      (void)files.DeleteDataFile(name);  // a file that stays is reported by the next start
      continue;
    }
    os.boxes.Show(kRefusalText, RefusalTitle(name), kStopStyle);
    state.new_store_cancelled = -1;
    return NewStoreOutcome::kCancelled;
  }

  const std::string time_text = SerialTimeText(os.clock.Now());
  const std::uint32_t serial =
      NewDatabaseSerial(platform::DOY(platform::DateText(os.clock.Now())), time_text);
  const store::StoreConfig record =
      NewStoreConfig(state.settings, serial, platform::DateText(os.clock.Now()).substr(0, 2),
                     state.keystream_cache);

  const std::int32_t channel = files.OpenDataFile(store::kConfigFile);
  if (channel == 0) {
    ShowCreationError(os.boxes);
    return NewStoreOutcome::kNotWritten;
  }
  // Failures of the write and the read-back are not shown, but they are not
  // taken for success either: the image is only ever the record in the file.
  const Status written = files.WriteRecord(channel, 1, record);
  const Status read =
      platform::Ok(written) ? files.ReadRecord(channel, 1, store.config_image) : written;
  files.CloseDataFile(channel);
  if (!platform::Ok(written)) {
    // A configuration made by this open and left empty or torn would be
    // refused by every later start: it goes again, and the folder is as it
    // was, without a configuration.
    if (config_missing) (void)files.DeleteDataFile(store::kConfigFile);
    return NewStoreOutcome::kNotWritten;
  }
  return platform::Ok(read) ? NewStoreOutcome::kCreated : NewStoreOutcome::kNotReadBack;
}

}  // namespace crustora::startup
