#include "platform/date_text.h"

#include <array>
#include <cstddef>

namespace crustora::platform {

namespace {

// Appends the last `width` decimal digits of a value, with leading zeros; a
// negative value, which no clock gives, as zeros. Written out rather than
// formatted by the C library, whose formatter is a large part of a statically
// linked program.
void AppendDigits(std::string& text, int value, std::size_t width) {
  unsigned rest = value < 0 ? 0U : static_cast<unsigned>(value);
  const std::size_t end = text.size() + width;
  text.resize(end);
  for (std::size_t i = end; i > end - width; --i) {
    text[i - 1] = static_cast<char>('0' + rest % 10U);
    rest /= 10U;
  }
}

}  // namespace

std::string DateText(const LocalTime& time) {
  std::string text;
  text.reserve(10);
  AppendDigits(text, time.month, 2);
  text.push_back('-');
  AppendDigits(text, time.day, 2);
  text.push_back('-');
  AppendDigits(text, time.year, 4);
  return text;
}

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Reads `count` decimal digits; -1 when any of them is not a digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::int32_t DOY(std::string_view date_text) {
  if (date_text.size() != 10 || date_text[2] != '-' || date_text[5] != '-') return 0;
  const int month = Digits(date_text, 0, 2);
  const int day = Digits(date_text, 3, 2);
  const int year = Digits(date_text, 6, 4);
  if (month < 1 || month > 12 || day < 1 || year < 0) return 0;
  static constexpr std::array<int, 12> kDaysInMonth{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const auto days_in = [&](int m) {
    return kDaysInMonth[static_cast<std::size_t>(m - 1)] + ((m == 2 && IsLeapYear(year)) ? 1 : 0);
  };
  if (day > days_in(month)) return 0;
  std::int32_t day_of_year = day;
  for (int m = 1; m < month; ++m) day_of_year += days_in(m);
  return day_of_year;
}

}  // namespace crustora::platform
