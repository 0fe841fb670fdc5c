#include "platform/win32/system_calls.h"

namespace crustora::platform::win32 {

SystemCalls& Sys() {
  // A row named as the API it calls, at first the system's own.
#define CRUSTORA_ROW(api, ...) .api = {#api, ::api, ::api},
  static SystemCalls table{CRUSTORA_WIN32_SYSTEM_CALLS(CRUSTORA_ROW)};
#undef CRUSTORA_ROW
  return table;
}

}  // namespace crustora::platform::win32
