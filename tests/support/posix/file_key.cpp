/*
 * Reads device and inode with one lstat, so a symbolic link gives its own key and not its
 * target's, and a failure throws with errno's code.
 */
#include "support/file_key.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace crustora::test {

FileKey FileKeyOf(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    throw std::filesystem::filesystem_error("cannot look at the file", path,
                                            std::error_code(errno, std::generic_category()));
  }
  return {static_cast<std::uint64_t>(entry.st_dev), static_cast<std::uint64_t>(entry.st_ino)};
}

}  // namespace crustora::test
