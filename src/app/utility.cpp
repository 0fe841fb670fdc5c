#include "app/utility.h"

#include <new>

#include "app/remove_sample_data.h"
#include "startup/startup_check.h"
#include "store/store.h"

namespace crustora::app {

int RunUtility(platform::Platform os) {
  // Out of memory is the one failure that can still throw here: the file
  // layer reports everything else as a status. Like any other failure it
  // ends the run quietly, with the exit code 0. Any other exception is a
  // programming error and is not swallowed.
  try {
    store::Store store(os.fs);
    startup::StartupState state;
    (void)startup::StartupCheck(os, store, state);  // the removal runs either way
    RemoveSampleData(os.boxes, store);
  } catch (const std::bad_alloc&) {  // NOLINT(bugprone-empty-catch): see above
  }
  return 0;
}

}  // namespace crustora::app
