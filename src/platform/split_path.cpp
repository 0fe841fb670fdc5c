#include "platform/split_path.h"

#include <cstddef>

#include "platform/file_name.h"

namespace crustora::platform {

void SplitPath(std::string_view full, std::string& drive, std::string& directory,
               std::string& name) {
  std::string_view rest = full;
  drive.clear();
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  const std::string_view file = FileNameOf(rest);
  directory = std::string(rest.substr(0, rest.size() - file.size()));
  name = std::string(file);
}

}  // namespace crustora::platform
