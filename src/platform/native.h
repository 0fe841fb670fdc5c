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

// Called once, first of all, where the program has standard descriptors
// (POSIX): each of input, output and error that the program was started
// without is opened on the null device, for reading only, so that no file a
// run opens takes its number (a box written into the store's lock, an
// answer read from a data file). Written to, it fails: a question shown
// there was not shown, and is No. False when that could not be made sure
// (the null device cannot be opened): the run must then touch nothing.
// Always true where there are none (Win32).
bool OpenMissingStandardDescriptors();

}  // namespace crustora::platform
