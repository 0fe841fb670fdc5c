#include "platform/win32/system_calls.h"

namespace crustora::platform::win32 {

const SystemCalls& RealSystemCalls() {
  static const SystemCalls kReal{
      .GetModuleFileNameW = ::GetModuleFileNameW,
      .GetFileAttributesW = ::GetFileAttributesW,
      .CreateDirectoryW = ::CreateDirectoryW,
      .CreateFileW = ::CreateFileW,
      .CloseHandle = ::CloseHandle,
      .ReadFile = ::ReadFile,
      .WriteFile = ::WriteFile,
      .GetFileSizeEx = ::GetFileSizeEx,
      .FindFirstFileW = ::FindFirstFileW,
      .FindClose = ::FindClose,
      .DeleteFileW = ::DeleteFileW,
      .MoveFileExW = ::MoveFileExW,
      .FlushFileBuffers = ::FlushFileBuffers,
      .FindNextFileW = ::FindNextFileW,
      .MultiByteToWideChar = ::MultiByteToWideChar,
      .WideCharToMultiByte = ::WideCharToMultiByte,
  };
  return kReal;
}

SystemCalls& Sys() {
  static SystemCalls table = RealSystemCalls();
  return table;
}

}  // namespace crustora::platform::win32
