#pragma once

#include "platform/status.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

// The one translation of a Windows error code (GetLastError) into the status
// kinds of the file layer.
Status WindowsError(DWORD error);

// WindowsError(GetLastError()).
Status LastError();

}  // namespace crustora::platform::win32
