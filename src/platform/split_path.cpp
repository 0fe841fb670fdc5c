#include "platform/split_path.h"

#include <cstddef>

namespace crustora::platform {

void SplitPath(std::string_view full, std::string& drive, std::string& directory,
               std::string& name) {
  std::string_view rest = full;
  drive.clear();
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  const std::size_t last = rest.find_last_of("\\/");
  if (last == std::string_view::npos) {
    directory.clear();
    name = std::string(rest);
    return;
  }
  directory = std::string(rest.substr(0, last + 1));
  name = std::string(rest.substr(last + 1));
}

}  // namespace crustora::platform
