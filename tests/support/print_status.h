#pragma once

// Lets a failed expectation name a status rather than print its number.

#include <ostream>

#include "platform/status.h"

namespace crustora::platform {

inline void PrintTo(Status status, std::ostream* out) { *out << StatusName(status); }

}  // namespace crustora::platform
