// The host's local time as the suite reads it.

#include "platform/posix/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace crustora::platform::posix {
namespace {

// Agrees with the C library's local time of the same second. The second is
// read from the clock the layer reads (CLOCK_REALTIME, which
// std::chrono::system_clock reads), never through time(), which may read a
// coarser clock that lags it by a tick: that second may not have begun yet
// when the layer's already has.
std::time_t Second() {
  return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

TEST(LocalClockTest, ReadsTheLocalTimeOfDay) {
  LocalClock clock;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = Second();
    const LocalTime now = clock.Now();
    if (Second() != before) {
      continue;  // a second went by in between
    }
    std::tm expected{};
    ASSERT_NE(localtime_r(&before, &expected), nullptr);
    EXPECT_EQ(now.year, expected.tm_year + 1900);
    EXPECT_EQ(now.month, expected.tm_mon + 1);
    EXPECT_EQ(now.day, expected.tm_mday);
    EXPECT_EQ(now.hour, expected.tm_hour);
    EXPECT_EQ(now.minute, expected.tm_min);
    EXPECT_EQ(now.second, expected.tm_sec);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
    return;
  }
  FAIL() << "the clock never held still for a second";
}

}  // namespace
}  // namespace crustora::platform::posix
