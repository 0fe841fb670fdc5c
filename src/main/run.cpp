#include "main/run.h"

#include <new>

#include "app/run_utility.h"
#include "platform/native.h"

namespace crustora::main {

int RunOnThisSystem() {
  // The one place where running out of memory is handled. Below the seam a
  // shortage the system reports is a status (kOutOfMemory) like any other
  // failure; memory the program allocates itself (a string, a record, a
  // service) throws std::bad_alloc, which ends the run here, quietly and with
  // the exit code 0, as every other failure ends it. A record goes to its
  // file in one call, which no allocation interrupts, so none is left half
  // written. Any other exception is a programming error and is not caught.
  try {
    const auto fs = platform::NewNativeFileSystem();
    const auto boxes = platform::NewNativeMessageBoxes();
    const auto clock = platform::NewNativeClock();
    return app::RunUtility({*fs, *boxes, *clock});
  } catch (const std::bad_alloc&) {  // NOLINT(bugprone-empty-catch): see above
    return 0;
  }
}

}  // namespace crustora::main
