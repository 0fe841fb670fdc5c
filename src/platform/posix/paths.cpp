#include "platform/posix/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>

#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

std::string_view WithoutFinalSeparators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  return path;
}

std::size_t NameStartOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string_view NameOf(std::string_view path) { return path.substr(NameStartOf(path)); }

std::string FolderOf(const std::string& path) {
  const std::size_t name_start = NameStartOf(path);
  return name_start == 0 ? std::string("./") : path.substr(0, name_start);
}

bool IsDirectory(const std::string& path) {
  struct stat entry {};
  return Sys().stat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

std::string ReadSymbolicLink(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = Sys().readlink(path.c_str(), target.data(), target.size());
    if (length < 0) {
      return {};
    }
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    // The target may have been cut to fit: try again with more room.
    target.resize(target.size() * 2);
  }
}

}  // namespace crustora::platform::posix
