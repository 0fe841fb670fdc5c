#pragma once

// The rights of what this layer creates. On Windows a new file or folder
// inherits the rights of its folder; here the mode that the system would
// give (the umask alone) could let anyone read a configuration made in a
// folder that only the shop's group may enter. So what is created gives no
// one more access than its folder gives.

#include <sys/types.h>

#include <string>

#include "platform/status.h"

namespace crustora::platform::posix {

// The permission bits of `requested` that the folder's own bits allow, class
// by class (owner, group, others): 0666 in a 0770 folder is 0660, 0777 in a
// 0750 folder is 0750. The umask still applies on top when the entry is made.
mode_t ModeWithin(mode_t folder_mode, mode_t requested);

// The mode to create an entry with in `folder` (a path, with or without a
// final '/'): `requested` (0666 for a file, 0777 for a folder) limited by the
// folder's rights, which are read through any symbolic link to it. A folder
// that cannot be looked at gives that failure, and nothing is created.
Status CreationMode(const std::string& folder, mode_t requested, mode_t& mode);

}  // namespace crustora::platform::posix
