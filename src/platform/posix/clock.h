#pragma once

#include "platform/platform.h"

namespace crustora::platform::posix {

// The local time of the host, to the millisecond.
class LocalClock : public Clock {
 public:
  LocalTime Now() override;
};

}  // namespace crustora::platform::posix
