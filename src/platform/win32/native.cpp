// The Win32 services behind the platform seam.

#include "platform/native.h"

#include "platform/win32/clock.h"
#include "platform/win32/file_system.h"
#include "platform/win32/message_boxes.h"

namespace crustora::platform {

std::unique_ptr<FileSystem> NewNativeFileSystem() {
  return std::make_unique<win32::Win32FileSystem>();
}

std::unique_ptr<MessageBoxes> NewNativeMessageBoxes() {
  return std::make_unique<win32::Win32MessageBoxes>();
}

std::unique_ptr<Clock> NewNativeClock() { return std::make_unique<win32::Win32Clock>(); }

}  // namespace crustora::platform
