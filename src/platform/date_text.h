#pragma once

// The date as the suite writes it, and the day of the year read back from it.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace crustora::platform {

// The date as the suite writes it: "MM-DD-YYYY".
std::string DateText(const LocalTime& time);

// The day number within the year (1 for 1 January, up to 366) of a date text
// "MM-DD-YYYY"; 0 when the text is not such a date.
std::int32_t DOY(std::string_view date_text);

}  // namespace crustora::platform
