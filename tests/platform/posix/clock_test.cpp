// The host's local time as the suite reads it.

#include "platform/posix/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace crustora::platform::posix {
namespace {

// Agrees with the C library's local time of the same second.
TEST(LocalClockTest, ReadsTheLocalTimeOfDay) {
  LocalClock clock;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const LocalTime now = clock.Now();
    if (std::time(nullptr) != before) {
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
