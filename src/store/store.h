#pragma once

// The state one run of the utility shares between its routines: the data
// file layer (folders and channel table) and ConfigImage, the one in-memory
// copy of the store configuration, all zero at start.

#include "platform/platform.h"
#include "store/data_files.h"
#include "store/store_config.h"

namespace crustora::store {

struct Store {
  explicit Store(platform::FileSystem& fs) : files(fs) {}

  DataFiles files;
  StoreConfig config_image{};
};

}  // namespace crustora::store
