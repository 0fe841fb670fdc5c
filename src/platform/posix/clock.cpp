#include "platform/posix/clock.h"

#include <algorithm>
#include <ctime>

namespace crustora::platform::posix {

LocalTime LocalClock::Now() {
  // The time zone is read when the time is asked for, not at start-up: a
  // run that sets up no new store never asks, and never reads the zone.
  tzset();
  timespec now{};
  (void)clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return {};
  }
  return {
      .year = local.tm_year + 1900,
      .month = local.tm_mon + 1,
      .day = local.tm_mday,
      .hour = local.tm_hour,
      .minute = local.tm_min,
      .second = std::min(local.tm_sec, 59),  // a leap second reads as :59, as Windows has it
      .millisecond = static_cast<int>(now.tv_nsec / 1000000),
  };
}

}  // namespace crustora::platform::posix
