// The Win32 services behind the platform seam.

#include "platform/native.h"

#include "platform/trailed_file_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/file_system.h"
#include "platform/win32/message_boxes.h"
#include "platform/win32/trail.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform {

std::unique_ptr<FileSystem> NewNativeFileSystem() {
  return std::make_unique<TrailedFileSystem<win32::SeamTrail>>(
      std::make_unique<win32::Win32FileSystem>());
}

std::unique_ptr<MessageBoxes> NewNativeMessageBoxes() {
  return std::make_unique<win32::Win32MessageBoxes>();
}

std::unique_ptr<Clock> NewNativeClock() { return std::make_unique<win32::Win32Clock>(); }

// Neither the critical-error box of a missing disk or drive nor the open-file
// error box: SetErrorMode only sets a flag of the process and cannot fail.
void SuppressSystemErrorBoxes() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

// A GUI program has no standard descriptors its files could take.
bool OpenMissingStandardDescriptors() { return true; }

}  // namespace crustora::platform
