#include "app/run_utility.h"

#include "app/remove_sample_data.h"
#include "startup/startup_check.h"
#include "startup/startup_state.h"
#include "store/store.h"

namespace crustora::app {

int RunUtility(platform::Platform os) {
  store::Store store(os.fs);
  startup::StartupState state;
  (void)startup::StartupCheck(os, store, state);  // the removal runs either way
  // but not without the run's hold on the store, which the check has
  // reported: another run is at work there, or the hold could not be had.
  if (store::Ok(store.files.StoreLockStatus())) RemoveSampleData(os.boxes, store);
  return 0;
}

}  // namespace crustora::app
