#include "platform/win32/system_calls.h"

namespace crustora::platform::win32 {

DWORD WINAPI FormatSystemMessageW(DWORD flags, DWORD message, LPWSTR text, DWORD size) {
  return ::FormatMessageW(flags, nullptr, message, 0, text, size, nullptr);
}

SystemCalls& Sys() {
  // A row named as the API it calls, at first the system's own.
  static SystemCalls table{CRUSTORA_SYSTEM_CALL_ROWS(CRUSTORA_WIN32_SYSTEM_CALLS)};
  return table;
}

}  // namespace crustora::platform::win32
