// The program's entry: the Windows GUI entry. It opens no window of its own;
// everything it says is a message box. The instance, the command line and the
// show state are not used.

#include <memory>

#include "app/utility.h"
#include "platform/native.h"
#include "platform/win32/win32_api.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  namespace platform = crustora::platform;
  try {
    // The file system comes first: making it turns off the system's error
    // boxes before any file is touched.
    const std::unique_ptr<platform::FileSystem> fs = platform::NewNativeFileSystem();
    const std::unique_ptr<platform::MessageBoxes> boxes = platform::NewNativeMessageBoxes();
    const std::unique_ptr<platform::Clock> clock = platform::NewNativeClock();
    return crustora::app::RunUtility({*fs, *boxes, *clock});
  } catch (...) {
    // Out of memory is the only way here; the exit code is 0 on every path.
    return 0;
  }
}
