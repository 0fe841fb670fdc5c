#pragma once

// The suite's small utility routines, written here so that the utility depends
// on nothing but the operating system.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace crustora::platform {

// Splits a full path into drive ("C:" or empty), directory (up to and
// including the last '\' or '/') and file name. Drive followed by directory is
// the folder that holds the file, ending in its separator.
void SplitPath(std::string_view full, std::string& drive, std::string& directory,
               std::string& name);

// The date as the suite writes it: "MM-DD-YYYY".
std::string DateText(const LocalTime& time);

// The day number within the year (1 for 1 January, up to 366) of a date text
// "MM-DD-YYYY"; 0 when the text is not such a date.
std::int32_t DOY(std::string_view date_text);

}  // namespace crustora::platform
