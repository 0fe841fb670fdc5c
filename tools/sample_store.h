#pragma once

// The sample database of a store, for trying the utility and for tests.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "store/store_config.h"

namespace crustora::tools {

struct SampleSerials {
  std::uint32_t config = store::kSampleDatabaseSerial;
  std::uint32_t extras = store::kSampleDatabaseSerial;
  std::uint32_t customer = store::kSampleDatabaseSerial;
};

// The configuration record of a new store with the given serial, made with
// the build's key and initial password.
store::StoreConfig SampleConfig(std::uint32_t serial);

// A few records of one data file; the extras and customer files carry
// `serial` in record 1 where the start-up check reads it.
std::vector<std::uint8_t> SampleDataFile(std::string_view name, std::uint32_t serial);

// Lays out data_folder with the seven files of a sample database (creating
// the folder). False when a file could not be written.
bool WriteSampleStore(const std::filesystem::path& data_folder, const SampleSerials& serials = {});

}  // namespace crustora::tools
