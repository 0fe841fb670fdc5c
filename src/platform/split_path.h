#pragma once

// The executable's path taken apart as the suite does it, on either kind of
// separator.

#include <string>
#include <string_view>

namespace crustora::platform {

// Splits a full path into drive ("C:" or empty), directory (up to and
// including the last '\' or '/') and file name. Drive followed by directory is
// the folder that holds the file, ending in its separator.
void SplitPath(std::string_view full, std::string& drive, std::string& directory,
               std::string& name);

}  // namespace crustora::platform
