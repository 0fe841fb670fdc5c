#pragma once

#include "platform/status.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

// The one translation of a Windows error code (GetLastError) into the status
// kinds of the file layer.
Status WindowsError(DWORD error);

// The status of a call that failed with `error`: WindowsError(error), and
// kOther for a call that failed without leaving a code, which must not pass
// for success (a search that found nothing, a read that read nothing). Notes
// the failure of the call made last, whose line the trail writes if the seam
// reports it (trail.h).
Status Failure(DWORD error);

// Failure(GetLastError()), right after the call that failed.
Status LastError();

}  // namespace crustora::platform::win32
