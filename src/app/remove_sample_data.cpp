#include "app/remove_sample_data.h"

namespace crustora::app {

using store::DataFiles;
using store::Status;

std::string NotSampleText(std::string_view data_folder) {
  return "Data in " + std::string(data_folder) + " is NOT Sample Data!";
}

void RemoveSampleData(platform::MessageBoxes& boxes, store::Store& store) {
  DataFiles& files = store.files;

  // The configuration is opened without creating it: an empty Crustora.CFG
  // left behind would make every program of the suite refuse to start. A
  // missing file reads as a store without the sample serial.
  Status status = Status::kOk;
  const std::int32_t channel =
      files.OpenDataFile(store::kConfigFile, platform::OpenMode::kOpenExisting, &status);
  if (channel != 0) {
    status = files.ReadRecord(channel, 1, store.config_image);
    files.CloseDataFile(channel);
    // The serial that decides is the one read now, not what an earlier step
    // left in the image: a record that cannot be read ends the run as one
    // that cannot be opened.
    if (!store::Ok(status)) return;
  } else if (status == Status::kFileNotFound) {
    store.config_image.fill(0);
  } else {
    return;  // cannot be opened: end without a message
  }

  if (store::DatabaseSerial(store.config_image) != store::kSampleDatabaseSerial) {
    boxes.Show(NotSampleText(files.DataFolder()), kNotSampleTitle, kNotSampleStyle);
    return;
  }
  if (boxes.Show(kConfirmText, kConfirmTitle, kConfirmStyle) != platform::kIdYes) return;

  // Failed deletions are not reported; the others go ahead.
  for (const std::string_view name : store::kDataFiles) {
    if (files.DataFileExists(name) != 0) (void)files.DeleteDataFile(name);
  }
  (void)files.DeleteDataFile(store::kConfigFile);
  // The box comes once the deletions are on the disk: one flush of DATA for
  // all of them. A flush that fails leaves them made, but not known to
  // survive a power cut, which may bring the files back whole (and the next
  // start offers the sample again); the box is shown as it is whatever the
  // deletions gave.
  (void)files.FlushDataFolder();
  boxes.Show(kDoneText, "", kDoneStyle);
}

}  // namespace crustora::app
