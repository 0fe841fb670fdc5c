#include "support/private_name.h"

#include <optional>
#include <stdexcept>

namespace crustora::test {

// A deletion of the Win32 layer deletes the name it was given, or nothing.
std::filesystem::path MoveToPrivateName(const std::filesystem::path& /*file*/) {
  throw std::logic_error("no run on Windows leaves a file under a private name");
}

std::optional<std::filesystem::path> PrivateNameOf(const std::filesystem::path& /*file*/) {
  return std::nullopt;
}

}  // namespace crustora::test
