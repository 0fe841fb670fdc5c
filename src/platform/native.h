#pragma once

// The services of the platform the program was built for: POSIX or Win32.

#include <memory>

#include "platform/platform.h"

namespace crustora::platform {

std::unique_ptr<FileSystem> NewNativeFileSystem();
std::unique_ptr<MessageBoxes> NewNativeMessageBoxes();
std::unique_ptr<Clock> NewNativeClock();

// Called once, before the first file is touched: a missing disk or drive, or
// a file that cannot be opened, is a status the program handles, never a box
// the system shows on its own. Nothing to do where the system shows none.
void SuppressSystemErrorBoxes();

}  // namespace crustora::platform
