#pragma once

// The private name under which a deletion of the POSIX layer keeps a file
// while it decides on it, as a test lays it out. A deletion of the Win32
// layer keeps none.

#include <filesystem>
#include <optional>

namespace crustora::test {

// Moves `file` to ".<name>.<inode>.removing" in its own folder, as a run
// ended between that move and the removal of the name leaves it. Returns the
// new path; throws when the file cannot be looked at or moved, and on
// Windows, where no run leaves a file so.
std::filesystem::path MoveToPrivateName(const std::filesystem::path& file);

// The private name a deletion of this platform's layer first moves `file`
// to, as its first system call: ".<name>.<inode>.removing" in its folder
// (POSIX), or none, where one system call deletes the name (Win32). Throws
// when the file cannot be looked at.
std::optional<std::filesystem::path> PrivateNameOf(const std::filesystem::path& file);

}  // namespace crustora::test
