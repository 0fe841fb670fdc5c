#include "platform/win32/system_calls.h"

namespace crustora::platform::win32 {

SystemCalls& Sys() {
  // A row named as the API it calls, at first the system's own.
#define CRUSTORA_ROW(api) .api = { #api, ::api, ::api }
  static SystemCalls table{
      CRUSTORA_ROW(GetModuleFileNameW),  CRUSTORA_ROW(GetFileAttributesW),
      CRUSTORA_ROW(CreateDirectoryW),    CRUSTORA_ROW(CreateFileW),
      CRUSTORA_ROW(CloseHandle),         CRUSTORA_ROW(ReadFile),
      CRUSTORA_ROW(WriteFile),           CRUSTORA_ROW(GetFileSizeEx),
      CRUSTORA_ROW(FindFirstFileW),      CRUSTORA_ROW(FindClose),
      CRUSTORA_ROW(DeleteFileW),         CRUSTORA_ROW(MoveFileExW),
      CRUSTORA_ROW(FlushFileBuffers),    CRUSTORA_ROW(FindNextFileW),
      CRUSTORA_ROW(LockFileEx),          CRUSTORA_ROW(UnlockFileEx),
      CRUSTORA_ROW(MultiByteToWideChar), CRUSTORA_ROW(WideCharToMultiByte),
  };
#undef CRUSTORA_ROW
  return table;
}

}  // namespace crustora::platform::win32
