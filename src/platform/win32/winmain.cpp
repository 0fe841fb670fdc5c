// The program's entry: the Windows GUI entry. It opens no window of its own;
// everything it says is a message box. The instance, the command line and the
// show state are not used.

#include <memory>
#include <new>

#include "app/utility.h"
#include "platform/native.h"
#include "platform/win32/win32_api.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  namespace platform = crustora::platform;
  // Before any file is touched: a missing disk or drive gives a status,
  // never one of the system's critical-error or open-file error boxes.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  try {
    const std::unique_ptr<platform::FileSystem> fs = platform::NewNativeFileSystem();
    const std::unique_ptr<platform::MessageBoxes> boxes = platform::NewNativeMessageBoxes();
    const std::unique_ptr<platform::Clock> clock = platform::NewNativeClock();
    return crustora::app::RunUtility({*fs, *boxes, *clock});
  } catch (const std::bad_alloc&) {
    return 0;  // the services could not be made: the exit code is 0 all the same
  }
}
