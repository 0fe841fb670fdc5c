#pragma once

// The rights of what this layer creates. On Windows a new file or folder
// inherits the rights of its folder; here the mode that the system would
// give (the umask alone) could let anyone read a configuration made in a
// folder that only the shop's group may enter. So what is created gives the
// group and others no more access than its folder gives them. Its owner
// always keeps reading and writing (and searching, for a folder): a file
// made on Windows never inherits the read-only attribute, and a file without
// any write bit is read-only to the suite, which would then refuse the
// configuration it has just made on every later start.

#include <sys/types.h>

#include <string>

#include "platform/status.h"

namespace crustora::platform::posix {

// The permission bits of `requested`: the owner's as requested, those of the
// group and of others as far as the folder's own bits for that class allow.
// 0666 in a 0770 folder is 0660, 0777 in a 0750 folder is 0750, 0666 in a
// 0555 folder is 0644. The umask still applies on top when the entry is made.
mode_t ModeWithin(mode_t folder_mode, mode_t requested);

// The mode to create an entry with in `folder` (a path, with or without a
// final '/'): `requested` (0666 for a file, 0777 for a folder) limited by the
// folder's rights, which are read through any symbolic link to it. A folder
// that cannot be looked at gives that failure, and nothing is created.
Status CreationMode(const std::string& folder, mode_t requested, mode_t& mode);

}  // namespace crustora::platform::posix
