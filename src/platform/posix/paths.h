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

// The path itself when its final component exists as spelled (or cannot be
// looked for). Otherwise, when the folder holds an entry whose name differs
// only in ASCII letter case, the path of that entry; Windows would take it
// for the same file. With several such entries the byte-wise smallest wins,
// so the choice does not depend on the order of the folder.
std::string ResolveLetterCase(const std::string& path);

bool IsDirectory(const std::string& path);

// The status of an operation on `path` that failed with `error`. A missing
// entry is kFileNotFound when its folder exists and kPathNotFound when not,
// the distinction Windows makes.
Status FailureOn(const std::string& path, int error);

// The whole target of a symbolic link, however long; empty on failure.
std::string ReadSymbolicLink(const std::string& path);

}  // namespace crustora::platform::posix
