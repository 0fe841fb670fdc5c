#pragma once

// The services of the platform the program was built for: POSIX or Win32.

#include <memory>

#include "platform/platform.h"

namespace crustora::platform {

std::unique_ptr<FileSystem> NewNativeFileSystem();
std::unique_ptr<MessageBoxes> NewNativeMessageBoxes();
std::unique_ptr<Clock> NewNativeClock();

}  // namespace crustora::platform
