// The date text and the day of the year, against known answers.

#include "platform/date_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace crustora::platform {
namespace {

TEST(DateTextTest, IsMonthDayYearWithLeadingZeros) {
  EXPECT_EQ(DateText({.year = 2024, .month = 7, .day = 4}), "07-04-2024");
  EXPECT_EQ(DateText({.year = 1999, .month = 12, .day = 31, .hour = 23}), "12-31-1999");
  EXPECT_EQ(DateText({.year = 800, .month = 1, .day = 1}), "01-01-0800");
}

struct DayOfYear {
  std::string_view date;
  std::int32_t day;
  friend void PrintTo(const DayOfYear& value, std::ostream* out) { *out << value.date; }
};

class DoyTest : public ::testing::TestWithParam<DayOfYear> {};

TEST_P(DoyTest, CountsTheDayWithinItsYear) { EXPECT_EQ(DOY(GetParam().date), GetParam().day); }

INSTANTIATE_TEST_SUITE_P(KnownDays, DoyTest,
                         ::testing::Values(DayOfYear{"01-01-2023", 1}, DayOfYear{"02-03-2024", 34},
                                           DayOfYear{"12-31-2023", 365},
                                           DayOfYear{"12-31-2024", 366},
                                           DayOfYear{"03-01-2024", 61}, DayOfYear{"03-01-2023", 60},
                                           DayOfYear{"03-01-2100", 60}, DayOfYear{"02-29-2000", 60},
                                           DayOfYear{"03-01-2000", 61},
                                           DayOfYear{"07-04-2024", 186},
                                           DayOfYear{"02-29-2024", 60}));

INSTANTIATE_TEST_SUITE_P(NotDates, DoyTest,
                         ::testing::Values(DayOfYear{"02-29-2023", 0}, DayOfYear{"02-29-2100", 0},
                                           DayOfYear{"02-30-2024", 0}, DayOfYear{"04-31-2024", 0},
                                           DayOfYear{"00-10-2024", 0}, DayOfYear{"13-01-2024", 0},
                                           DayOfYear{"01-00-2024", 0}, DayOfYear{"01-32-2024", 0},
                                           DayOfYear{"", 0}, DayOfYear{"1-1-2024", 0},
                                           DayOfYear{"01/01/2024", 0}, DayOfYear{"01-01-24", 0},
                                           DayOfYear{"01-01-2024 ", 0}, DayOfYear{"0a-01-2024", 0},
                                           DayOfYear{"01-01-20x4", 0}, DayOfYear{"2024-01-01", 0}));

}  // namespace
}  // namespace crustora::platform
