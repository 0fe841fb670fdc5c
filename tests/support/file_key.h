#pragma once

// What tells one file from another whatever its names: the volume and the
// file's number on it (a POSIX inode, a Windows file index). Two paths name
// the same file when their keys are equal. Implemented once for POSIX and
// once for Win32, each with one call to the system, where
// std::filesystem::equivalent opens both files on Windows.

#include <cstdint>
#include <filesystem>
#include <tuple>

namespace crustora::test {

struct FileKey {
  std::uint64_t volume = 0;
  std::uint64_t number = 0;
  friend bool operator==(const FileKey&, const FileKey&) = default;
  friend bool operator<(const FileKey& a, const FileKey& b) {
    return std::tie(a.volume, a.number) < std::tie(b.volume, b.number);
  }
};

// The key of the entry `path` names, not following a final link. Throws
// when the entry cannot be looked at.
FileKey FileKeyOf(const std::filesystem::path& path);

}  // namespace crustora::test
