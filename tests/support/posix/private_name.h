#pragma once

// The private name under which a deletion of the POSIX layer keeps a file
// while it decides on it, as a test lays it out.

#include <filesystem>

namespace crustora::test {

// Moves `file` to ".<name>.<inode>.removing" in its own folder, as a run
// ended between that move and the removal of the name leaves it. Returns the
// new path; throws when the file cannot be looked at or moved.
std::filesystem::path MoveToPrivateName(const std::filesystem::path& file);

}  // namespace crustora::test
