#pragma once

// The state of the start-up layer that lives for the whole run: the start-up
// check and the new store share it.

#include <cstdint>
#include <string_view>

#include "startup/scrambler.h"

namespace crustora::startup {

// What a new store is made with; never log or show them.
struct NewStoreSettings {
  std::string_view initial_password;
  std::string_view scramble_key;
  std::string_view placeholder_email;
};
// The settings this build was configured with (cmake/Settings.cmake).
NewStoreSettings NewStoreSettingsOfThisBuild();

// The state of the start-up routines that lives for the whole run.
struct StartupState {
  std::int32_t new_store_cancelled = 0;  // NewStoreCancelled: -1 after a refused deletion
  KeystreamCache keystream_cache;
  NewStoreSettings settings = NewStoreSettingsOfThisBuild();
};

}  // namespace crustora::startup
