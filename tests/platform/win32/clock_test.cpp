// The local clock through GetLocalTime.

#include "platform/win32/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "support/win32/windows_test_support.h"

namespace crustora::platform::win32 {
namespace {

// Packs a SYSTEMTIME into one 64-bit count of 100-nanosecond units, so that two times compare as
// plain integers across a change of minute, day or year.
std::uint64_t Ticks(const SYSTEMTIME& time) {
  FILETIME file_time{};
  EXPECT_NE(SystemTimeToFileTime(&time, &file_time), FALSE);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return (std::uint64_t{file_time.dwHighDateTime} << 32U) | file_time.dwLowDateTime;
}

// The day of the week stays 0, which SystemTimeToFileTime ignores.
SYSTEMTIME AsSystemTime(const LocalTime& now) {
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(now.year);
  time.wMonth = static_cast<WORD>(now.month);
  time.wDay = static_cast<WORD>(now.day);
  time.wHour = static_cast<WORD>(now.hour);
  time.wMinute = static_cast<WORD>(now.minute);
  time.wSecond = static_cast<WORD>(now.second);
  time.wMilliseconds = static_cast<WORD>(now.millisecond);
  return time;
}

TEST(Win32ClockTest, NowIsTheLocalTimeOfTheSystem) {
  Win32Clock clock;
  SYSTEMTIME before{};
  SYSTEMTIME after{};
  // The two system readings must enclose Now(); equal ticks pass, as all three may fall in one
  // millisecond.
  GetLocalTime(&before);
  const LocalTime now = clock.Now();
  GetLocalTime(&after);

  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.millisecond, 999);
  // This also checks hour, minute and second: an hour of 24 fails the conversion in Ticks.
  const std::uint64_t ticks = Ticks(AsSystemTime(now));
  EXPECT_LE(Ticks(before), ticks);
  EXPECT_LE(ticks, Ticks(after));

  // Run with the clock set from outside (libfaketime under Wine), the
  // expected time comes in as "YYYY-MM-DD hh:mm:ss.mmm".
  if (const char* expected = std::getenv("CRUSTORA_EXPECTED_LOCAL_TIME")) {
    LocalTime set;
    // Milliseconds need three digits: ".050" reads as 50, but ".5" as 5.
    ASSERT_EQ(std::sscanf(expected, "%d-%d-%d %d:%d:%d.%d", &set.year, &set.month, &set.day,
                          &set.hour, &set.minute, &set.second, &set.millisecond),
              7);
    EXPECT_EQ(now.year, set.year);
    EXPECT_EQ(now.month, set.month);
    EXPECT_EQ(now.day, set.day);
    EXPECT_EQ(now.hour, set.hour);
    EXPECT_EQ(now.minute, set.minute);
    EXPECT_EQ(now.second, set.second);
    // Equality to the millisecond needs a clock that stands still.
    EXPECT_EQ(now.millisecond, set.millisecond);
  }
}

}  // namespace
}  // namespace crustora::platform::win32
