#include "app/utility.h"

#include "app/remove_sample_data.h"
#include "startup/startup_check.h"
#include "store/store.h"

namespace crustora::app {

int RunUtility(platform::Platform os) {
  try {
    store::Store store(os.fs);
    startup::StartupState state;
    (void)startup::StartupCheck(os, store, state);  // the removal runs either way
    RemoveSampleData(os.boxes, store);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the exit code is 0 on every path
  }
  return 0;
}

}  // namespace crustora::app
