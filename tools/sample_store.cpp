/*
 * Builds a small sample database in memory and writes it to disk. WriteSampleStore creates the
 * folder, writes the configuration record from SampleConfig, then fills each data file through
 * SampleDataFile. Serials are passed down from the caller, so a set whose files disagree can be
 * produced as easily as a matching one.
 */
#include "sample_store.h"

#include <fstream>
#include <string>

#include "platform/bytes.h"
#include "startup/new_store.h"
#include "startup/startup_check.h"
#include "store/catalogue.h"

namespace crustora::tools {

namespace {

constexpr int kRecordsPerFile = 3;

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

store::StoreConfig SampleConfig(std::uint32_t serial) {
  startup::KeystreamCache cache;
  return startup::NewStoreConfig(startup::NewStoreSettingsOfThisBuild(), serial, "01", cache);
}

std::vector<std::uint8_t> SampleDataFile(std::string_view name, std::uint32_t serial) {
  const std::size_t length = store::AssignChannel(name).record_length;
  std::vector<std::uint8_t> bytes(length * kRecordsPerFile, 0);
  for (int i = 0; i < kRecordsPerFile; ++i) {
    const std::string label = "Sample " + std::string(name) + " record " + std::to_string(i + 1);
    const std::size_t start = length * static_cast<std::size_t>(i);
    // Stops at the record length so a long label cannot spill into the next record; a shorter one
    // leaves zeros behind it.
    for (std::size_t k = 0; k < label.size() && k < length; ++k) {
      bytes[start + k] = static_cast<std::uint8_t>(label[k]);
    }
  }
  std::size_t offset = 0;
  if (name == store::kExtrasFile) offset = startup::kExtrasSerialOffset;
  if (name == store::kCustomerFile) offset = startup::kCustomerSerialOffset;
  // Runs after the labels so that they cannot overwrite the serial. Offset 0 means the file
  // carries none.
  if (offset != 0) platform::EncodeU32(platform::At4(bytes, offset), serial);
  return bytes;
}

bool WriteSampleStore(const std::filesystem::path& data_folder, const SampleSerials& serials) {
  std::error_code error;
  std::filesystem::create_directories(data_folder, error);
  if (error) return false;
  const store::StoreConfig config = SampleConfig(serials.config);
  bool ok =
      WriteFile(data_folder / std::string(store::kConfigFile), {config.begin(), config.end()});
  for (const std::string_view name : store::kDataFiles) {
    // Files other than extras and customer also get serials.extras here, but SampleDataFile
    // ignores it for them.
    const std::uint32_t serial = name == store::kCustomerFile ? serials.customer : serials.extras;
    // WriteFile stands left of && so the remaining files are still written after one fails.
    ok = WriteFile(data_folder / std::string(name), SampleDataFile(name, serial)) && ok;
  }
  return ok;
}

}  // namespace crustora::tools
