#include "startup/new_store.h"

#include <algorithm>
#include <vector>

#include "crustora/settings.h"
#include "platform/date_text.h"

namespace crustora::startup {

using platform::OpenMode;
using store::DataFiles;
using store::Status;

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

// What stands at Crustora.CFG as the new store is about to be set up.
enum class Standing {
  kMissing,      // no configuration: a new one will be made
  kAsksForOne,   // one record whose serial is 0 or 1: written in place
  kNotWritable,  // anything else: left as it is
};

// Whether the open configuration is still one record that asks for a new
// store (serial 0 or 1). One made meanwhile by another program (another
// run's new store, a file of another length) is never written over.
bool AsksForANewStore(DataFiles& files, std::int32_t channel, std::uint32_t* serial = nullptr) {
  Status status = Status::kOk;
  if (files.DataFileSize(channel, &status) != store::kStoreConfigSize || !store::Ok(status)) {
    return false;
  }
  store::StoreConfig record{};
  if (!store::Ok(files.ReadRecord(channel, 1, record))) return false;
  if (serial != nullptr) *serial = store::DatabaseSerial(record);
  return store::DatabaseSerial(record) <= 1U;
}

// A configuration that exists but cannot be opened (held exclusively by
// another program, read-only, no rights), or that no longer asks for a new
// store, cannot take the new record; a missing one will be made.
Standing ConfigurationStanding(DataFiles& files) {
  Status status = Status::kOk;
  const std::int32_t channel =
      files.OpenDataFile(store::kConfigFile, OpenMode::kOpenExisting, &status);
  if (channel == 0) {
    return status == Status::kFileNotFound ? Standing::kMissing : Standing::kNotWritable;
  }
  const bool asks = AsksForANewStore(files, channel);
  files.CloseDataFile(channel);
  return asks ? Standing::kAsksForOne : Standing::kNotWritable;
}

// The new configuration while it is being made: a file of this run's own,
// open on its channel.
struct PendingConfiguration {
  std::string name;
  std::int32_t channel = 0;
};

// Whether the file `name` holds what a run could have left in it. Read on
// its own channel, which is closed again before the file is deleted: an
// open channel would keep the deletion from telling another run's hold.
bool HoldsALeftover(DataFiles& files, const std::string& name) {
  Status status = Status::kOk;
  const std::int32_t channel = files.OpenDataFile(name, OpenMode::kOpenExisting, &status);
  if (channel == 0) return false;
  const std::uint64_t size = files.DataFileSize(channel, &status);
  store::StoreConfig record{};
  const bool read = store::Ok(status) && (size != store::kStoreConfigSize ||
                                          store::Ok(files.ReadRecord(channel, 1, record)));
  const bool leftover = read && IsLeftoverContent(size, record);
  files.CloseDataFile(channel);
  return leftover;
}

// Removes what an earlier run that ended before naming its new configuration
// left behind: only names a run makes, and only what a run leaves under
// them. A file of such a name that holds anything else is the shop's and
// stays; a file that another run holds open while it makes its own stays,
// and so does one that cannot be removed (its name is passed over when this
// run takes one). A listing that fails leaves them all to a later run.
void RemoveLeftovers(DataFiles& files) {
  std::vector<std::string> names;
  if (!store::Ok(files.ListDataFiles(kNewConfigPrefix, names))) return;
  for (const std::string& name : names) {
    if (IsNewConfigName(name) && HoldsALeftover(files, name)) (void)files.DeleteDataFile(name);
  }
}

// Makes an empty file under the first free name of the new configuration's
// form and leaves it open.
Status CreatePending(DataFiles& files, PendingConfiguration& pending) {
  Status status = Status::kFileExists;
  for (int n = 0; n < kNewConfigNames && status == Status::kFileExists; ++n) {
    pending.name = NewConfigName(n);
    pending.channel = files.OpenDataFile(pending.name, OpenMode::kCreateNew, &status);
  }
  return status;
}

void Discard(DataFiles& files, const PendingConfiguration& pending) {
  files.CloseDataFile(pending.channel);
  (void)files.DeleteDataFile(pending.name);  // one that stays goes with a later run
}

// An existing configuration (serial 0 or 1) is written in place: the suite's
// other programs may hold it open, and it keeps its name throughout. The
// deletions of the data files are put on the disk before the record is
// written: a power cut that kept the new record and brought those files back
// would leave their serial beside it, stopping every start. A folder flush
// that fails writes nothing (the next start sets up the store again). The
// record is then put on the disk before the run goes on; should that flush
// fail, the record is written all the same and is the configuration, and a
// power cut leaves it or the record of serial 0 or 1, each a store the next
// start can use.
NewStoreOutcome WriteInPlace(platform::MessageBoxes& boxes, DataFiles& files,
                             const store::StoreConfig& record, store::StoreConfig& image) {
  if (!store::Ok(files.FlushDataFolder())) return NewStoreOutcome::kNotWritten;
  // Not made anew should it have gone meanwhile: a file made by this open
  // would be empty until the write. Written only while it still asks for a
  // new store: one that another workstation set up meanwhile stays as it is.
  const std::int32_t channel = files.OpenDataFile(store::kConfigFile, OpenMode::kOpenExisting);
  std::uint32_t held_serial = 0;
  if (channel == 0 || !AsksForANewStore(files, channel, &held_serial)) {
    files.CloseDataFile(channel);
    ShowCreationError(boxes);
    return NewStoreOutcome::kNotWritten;
  }
  // A write that cannot be made whole (a file-size limit, no room on the
  // disk) is refused by the layer before its first byte, and shown as a new
  // store that cannot be written: the record of serial 0 or 1 stays whole,
  // and the next start asks again. A failed read-back is not shown, but it is
  // not taken for success either: the image is only ever the record in the
  // file.
  // The record goes in twice, whole each time: first with the serial the
  // file holds, put on the disk, then with its own. A disk keeps a write cut
  // short by a power cut in part, in sectors of 512 bytes: the first write
  // so kept holds the serial of 0 or 1 whatever its sectors, and the second
  // differs from the first only in the sector of the serial. No cut leaves a
  // record that passes for a whole one: it is the new record, or one that
  // asks for a new store again. Should that first flush fail, nothing more
  // is written, as after a failed flush of DATA: the record asks for a new
  // store, and the next start sets it up again.
  store::StoreConfig asking = record;
  store::WriteU32(asking, store::field::kDatabaseSerial, held_serial);
  Status written = files.WriteRecord(channel, 1, asking);
  if (store::Ok(written) && !store::Ok(files.FlushDataFile(channel))) {
    files.CloseDataFile(channel);
    return NewStoreOutcome::kNotWritten;
  }
  if (store::Ok(written)) written = files.WriteRecord(channel, 1, record);
  if (store::Ok(written)) (void)files.FlushDataFile(channel);
  const Status read = store::Ok(written) ? files.ReadRecord(channel, 1, image) : written;
  files.CloseDataFile(channel);
  if (!store::Ok(written)) {
    ShowCreationError(boxes);
    return NewStoreOutcome::kNotWritten;
  }
  return store::Ok(read) ? NewStoreOutcome::kCreated : NewStoreOutcome::kNotReadBack;
}

// Whether a rename that failed gave the pending file its name all the same:
// the name was given and the flush of the folder after it failed. The
// pending name is then gone, and Crustora.CFG holds the record.
bool NamedAllTheSame(DataFiles& files, const PendingConfiguration& pending,
                     const store::StoreConfig& record) {
  Status status = Status::kOk;
  (void)files.DataFileExists(pending.name, &status);
  if (status != Status::kFileNotFound) return false;
  const std::int32_t channel = files.OpenDataFile(store::kConfigFile, OpenMode::kOpenExisting);
  if (channel == 0) return false;
  store::StoreConfig named{};
  const bool same = store::Ok(files.ReadRecord(channel, 1, named)) && named == record;
  files.CloseDataFile(channel);
  return same;
}

// A missing configuration comes into being whole: the record is written into
// the pending file and put on the disk, the names of DATA (the data files'
// deletions) and of the folders this run made are put there too, and only
// then does the file take the name Crustora.CFG, if no other program has
// made a configuration meanwhile. A flush that fails before the name is
// given names nothing. A rename that gave the name but could not put it on
// the disk made the configuration all the same: the run goes on with it,
// and a power cut may take the name, after which the next start sets up
// the store again.
NewStoreOutcome WriteNew(platform::MessageBoxes& boxes, DataFiles& files,
                         const store::StoreConfig& record, const PendingConfiguration& pending,
                         store::StoreConfig& image) {
  const Status written = files.WriteRecord(pending.channel, 1, record);
  Status flushed = store::Ok(written) ? files.FlushDataFile(pending.channel) : written;
  if (store::Ok(flushed)) flushed = files.FlushMadeFolders();
  if (store::Ok(flushed)) flushed = files.FlushDataFolder();
  // Read aside: the image takes the record only once it is the configuration.
  store::StoreConfig read_back{};
  const Status read =
      store::Ok(flushed) ? files.ReadRecord(pending.channel, 1, read_back) : flushed;
  files.CloseDataFile(pending.channel);
  if (!store::Ok(flushed)) {
    (void)files.DeleteDataFile(pending.name);
    return NewStoreOutcome::kNotWritten;
  }
  if (!store::Ok(files.RenameDataFile(pending.name, store::kConfigFile)) &&
      !NamedAllTheSame(files, pending, record)) {
    // Another workstation made its configuration meanwhile, or the name could
    // not be given: that configuration stays as it is, and this one goes.
    (void)files.DeleteDataFile(pending.name);
    ShowCreationError(boxes);
    return NewStoreOutcome::kNotWritten;
  }
  if (!store::Ok(read)) return NewStoreOutcome::kNotReadBack;
  image = read_back;
  return NewStoreOutcome::kCreated;
}

}  // namespace

std::string NewConfigName(int n) {
  std::string name(kNewConfigPrefix);
  name.push_back(static_cast<char>('0' + (n / 10) % 10));
  name.push_back(static_cast<char>('0' + n % 10));
  return name;
}

bool IsNewConfigName(std::string_view name) {
  if (name.size() != kNewConfigPrefix.size() + 2 || !name.starts_with(kNewConfigPrefix)) {
    return false;
  }
  const std::string_view digits = name.substr(kNewConfigPrefix.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsLeftoverContent(std::uint64_t size, const store::StoreConfig& first_record) {
  // A run makes the file empty, then writes the new record at once, whole,
  // with a serial that a new store may have (never 0, 1 or the sample's).
  if (size == 0) return true;
  const std::uint32_t serial = store::DatabaseSerial(first_record);
  return size == store::kStoreConfigSize && store::IsNewStoreRecord(first_record) && serial > 1U &&
         serial != store::kSampleDatabaseSerial;
}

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

  // Nothing is asked or deleted for a new store that could not be written
  // anyway: an existing configuration must open, and for a missing one this
  // run's own file must be made, before the first question.
  const Standing standing = ConfigurationStanding(files);
  if (standing == Standing::kNotWritable) {
    ShowCreationError(os.boxes);
    return NewStoreOutcome::kNotWritten;
  }
  const bool config_missing = standing == Standing::kMissing;
  PendingConfiguration pending;
  if (config_missing) {
    RemoveLeftovers(files);
    if (!store::Ok(CreatePending(files, pending))) {
      ShowCreationError(os.boxes);
      return NewStoreOutcome::kNotWritten;
    }
  }

  for (const std::string_view name : store::kDataFiles) {
    if (files.DataFileExists(name) == 0) continue;
    if (os.boxes.Show("Delete File: " + std::string(name), kConfirmTitle, kConfirmStyle) ==
        platform::kIdYes) {
      // A file that stays because of itself is reported by the next start.
      // A deletion that failed for any other reason (a full disk or folder,
      // an I/O error, no memory or handle left) stops the new store as a No
      // does, before anything is written: its record would name a store
      // beside the file, and once there is room the next start asks again.
      if (store::DecidedOnTheFile(files.DeleteDataFile(name))) continue;
    }
    os.boxes.Show(kRefusalText, RefusalTitle(name), kStopStyle);
    if (config_missing) Discard(files, pending);
    state.new_store_cancelled = -1;
    return NewStoreOutcome::kCancelled;
  }

  const std::string time_text = SerialTimeText(os.clock.Now());
  const std::uint32_t serial =
      NewDatabaseSerial(platform::DOY(platform::DateText(os.clock.Now())), time_text);
  const store::StoreConfig record =
      NewStoreConfig(state.settings, serial, platform::DateText(os.clock.Now()).substr(0, 2),
                     state.keystream_cache);

  return config_missing ? WriteNew(os.boxes, files, record, pending, store.config_image)
                        : WriteInPlace(os.boxes, files, record, store.config_image);
}

}  // namespace crustora::startup
