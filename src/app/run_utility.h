#pragma once

#include "platform/platform.h"

namespace crustora::app {

// The whole run of the utility: the suite's start-up check, then the removal
// of the sample database. Returns the process exit code, 0 on every path.
// Running out of memory throws std::bad_alloc, which the program's entry
// handles (main/run.cpp).
int RunUtility(platform::Platform os);

}  // namespace crustora::app
