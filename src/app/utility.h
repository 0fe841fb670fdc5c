#pragma once

#include "platform/platform.h"

namespace crustora::app {

// The whole run of the utility: the suite's start-up check, then the removal
// of the sample database. Returns the process exit code, 0 on every path; a
// run that runs out of memory ends there, also with 0.
int RunUtility(platform::Platform os);

}  // namespace crustora::app
