#pragma once

// Sets the file attributes that the suite cares about, the way the platform
// under test keeps them. Implemented once for POSIX and once for Win32.

#include <filesystem>

namespace crustora::testing {

void SetReadOnly(const std::filesystem::path& path, bool on);
void SetHidden(const std::filesystem::path& path, bool on);
void SetSystem(const std::filesystem::path& path, bool on);

}  // namespace crustora::testing
