#include "platform/win32/clock.h"

#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

LocalTime Win32Clock::Now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace crustora::platform::win32
