// The utility on a POSIX host: the terminal stands in for message boxes.

#include <csignal>
#include <new>

#include "app/utility.h"
#include "platform/native.h"

int main() {
  // A reader of the boxes that went away must not end the run early: the exit
  // code is 0 on every path.
  (void)std::signal(SIGPIPE, SIG_IGN);
  try {
    const auto fs = crustora::platform::NewNativeFileSystem();
    const auto boxes = crustora::platform::NewNativeMessageBoxes();
    const auto clock = crustora::platform::NewNativeClock();
    return crustora::app::RunUtility({*fs, *boxes, *clock});
  } catch (const std::bad_alloc&) {
    return 0;  // the services could not be made: the exit code is 0 all the same
  }
}
