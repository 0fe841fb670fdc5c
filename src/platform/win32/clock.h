#pragma once

#include "platform/platform.h"

namespace crustora::platform::win32 {

// The local time as Windows keeps it (GetLocalTime).
class Win32Clock final : public Clock {
 public:
  LocalTime Now() override;
};

}  // namespace crustora::platform::win32
