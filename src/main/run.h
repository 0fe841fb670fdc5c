#pragma once

namespace crustora::main {

// The utility run with the services of the system it was built for. Returns
// the process exit code: 0 on every path, out of memory included.
int RunOnThisSystem();

}  // namespace crustora::main
