#pragma once

#include <string>

#include "platform/status.h"

namespace crustora::platform::posix {

// The one translation of the POSIX layer's errors (errno) into the status
// kinds of the file layer.
Status PosixError(int error);

// The status of an operation on `path` that failed with `error`: as
// PosixError, except that a missing entry is kFileNotFound when its folder
// exists and kPathNotFound when not, the distinction Windows makes; when the
// folder cannot be looked at, that failure.
Status FailureOn(const std::string& path, int error);

}  // namespace crustora::platform::posix
