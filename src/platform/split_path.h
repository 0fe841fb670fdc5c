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

// Whether `folder` (ending in a separator, as SplitPath's drive and directory
// give it) names one folder wherever the current folder and drive are: a
// drive letter and a separator ("C:\"), a share ("\\server\share\"), either
// of them in the long form ("\\?\C:\", "\\?\UNC\server\share\"), or, as the
// POSIX build names its folders, a path beginning with '/'. Anything else is
// found from the current folder or drive: "SHOP\", "C:SHOP\", "\SHOP\", and
// "UNC\server\share\" (the answer Wine gives for a program started from a
// share), and so is no program folder. '/' and '\' separate alike.
bool IsAbsoluteFolder(std::string_view folder);

}  // namespace crustora::platform
