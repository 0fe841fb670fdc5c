#pragma once

#include "platform/status.h"

namespace crustora::platform::posix {

// The status of a failed system call, from its errno value. The one place
// where the errors of the POSIX layer become the statuses of the file layer.
Status PosixError(int error);

}  // namespace crustora::platform::posix
