#include "platform/posix/creation_mode.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/error.h"
#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

mode_t ModeWithin(mode_t folder_mode, mode_t requested) {
  constexpr mode_t kInherited = S_IRWXG | S_IRWXO;
  return (requested & S_IRWXU) | (requested & folder_mode & kInherited);
}

Status CreationMode(const std::string& folder, mode_t requested, mode_t& mode) {
  mode = 0;
  struct stat entry {};
  if (Sys().stat(folder.c_str(), &entry) != 0) {
    return PosixError(errno);
  }
  mode = ModeWithin(entry.st_mode, requested);
  return Status::kOk;
}

}  // namespace crustora::platform::posix
