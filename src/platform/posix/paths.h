#pragma once

// Path helpers of the POSIX layer: Windows' case-insensitive names on a
// case-sensitive file system, and whole symbolic-link targets.

#include <string>
#include <string_view>

#include "platform/status.h"

namespace crustora::platform::posix {

// True when the two names are equal but for ASCII letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The folder part of a path, up to and including its last '/'; "./" when the
// path has none.
std::string FolderOf(const std::string& path);

// Searches the folder of `path`, which was not found as spelled, for an entry
// whose name differs only in ASCII letter case: Windows would take it for
// the same file. `found` receives the path of that entry; with several, the
// byte-wise smallest wins, so the choice does not depend on the order of the
// folder. An entry of the very spelling asked for counts too (it may have
// appeared since). A folder on the way that is missing as spelled is looked
// for in the same way (the store's DATA/ may be data/). kFileNotFound when
// the folder holds no such entry, with `found` the path where a file of that
// name would be made; kPathNotFound when the folder is missing in every
// spelling, and the failure itself when a folder cannot be read: a search
// that failed never says "not found".
Status FindOtherSpelling(const std::string& path, std::string& found);

// True when the path, with or without a final '/', is a folder as spelled or
// in another letter case.
bool IsFolderInAnyCase(const std::string& path);

// True only when the path is a folder; false also when it cannot be looked at.
bool IsDirectory(const std::string& path);

// The whole target of a symbolic link, however long; empty on failure.
std::string ReadSymbolicLink(const std::string& path);

}  // namespace crustora::platform::posix
