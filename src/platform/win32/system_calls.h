#pragma once

// Every call the Win32 layer makes to the file system, and to the system
// where a failure would change what the layer reports, goes through one table
// of function pointers. The product never changes it; a test may point an
// entry at a function of its own, to make any one call fail as Windows would
// (SetLastError with a code, and the call's own failure value) at any point
// of a run, and must put the table back when it is done.
//
// Left out, and called directly:
//   - GetLastError: reads the code a call of the table left.
//   - SetErrorMode: sets a flag of the process and has no failure.
//   - GetLocalTime: has no failure.
//   - MessageBoxW: not a file-system call; a box that cannot be shown returns
//     0, which is no Yes, so nothing is deleted on its account. Tests replace
//     the boxes whole, behind the platform seam.

#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

struct SystemCalls {
  DWORD(WINAPI* GetModuleFileNameW)(HMODULE module, LPWSTR name, DWORD size);
  DWORD(WINAPI* GetFileAttributesW)(LPCWSTR name);
  BOOL(WINAPI* CreateDirectoryW)(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
  HANDLE(WINAPI* CreateFileW)
  (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE template_file);
  BOOL(WINAPI* CloseHandle)(HANDLE handle);
  BOOL(WINAPI* ReadFile)
  (HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
  BOOL(WINAPI* WriteFile)
  (HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
  BOOL(WINAPI* GetFileSizeEx)(HANDLE file, PLARGE_INTEGER size);
  HANDLE(WINAPI* FindFirstFileW)(LPCWSTR name, LPWIN32_FIND_DATAW found);
  BOOL(WINAPI* FindClose)(HANDLE search);
  BOOL(WINAPI* DeleteFileW)(LPCWSTR name);
  BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
  BOOL(WINAPI* FlushFileBuffers)(HANDLE file);
  BOOL(WINAPI* FindNextFileW)(HANDLE search, LPWIN32_FIND_DATAW found);
  // The conversions of paths between UTF-8 and UTF-16: a path that cannot be
  // converted must not reach a file-system call as an empty one.
  int(WINAPI* MultiByteToWideChar)(UINT code_page, DWORD flags, LPCCH text, int length, LPWSTR wide,
                                   int wide_length);
  int(WINAPI* WideCharToMultiByte)(UINT code_page, DWORD flags, LPCWCH wide, int wide_length,
                                   LPSTR text, int length, LPCCH default_char, LPBOOL used_default);
};

// The table in use.
SystemCalls& Sys();

// The table as the system provides it.
const SystemCalls& RealSystemCalls();

}  // namespace crustora::platform::win32
