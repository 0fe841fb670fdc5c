/*
 * Builds the private name from the folder, the file name and the inode lstat reports, then renames
 * the file to it.
 */
#include "support/private_name.h"

#include <sys/stat.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace crustora::test {

std::optional<std::filesystem::path> PrivateNameOf(const std::filesystem::path& file) {
  struct stat entry {};
  if (::lstat(file.c_str(), &entry) != 0) {
    throw std::runtime_error("cannot look at " + file.string());
  }
  return file.parent_path() /
         ("." + file.filename().string() + "." + std::to_string(entry.st_ino) + ".removing");
}

std::filesystem::path MoveToPrivateName(const std::filesystem::path& file) {
  // Taken before the rename, while lstat still finds the file under its old name; PrivateNameOf
  // returns a path or throws.
  std::filesystem::path moved = *PrivateNameOf(file);
  std::filesystem::rename(file, moved);
  return moved;
}

}  // namespace crustora::test
