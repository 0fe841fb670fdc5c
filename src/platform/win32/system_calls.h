#pragma once

// Every call the Win32 layer makes to the file system, and to the system
// where a failure would change what the layer reports, goes through one table
// of rows (platform/system_call.h), a row an API named as Windows names it.
// The product never changes a row; a test may point a row at a function of
// its own, to make any one call fail as Windows would (SetLastError with a
// code, and the call's own failure value) at any point of a run, and must
// restore the table when it is done.
//
// Left out, and called directly:
//   - GetLastError: reads the code a call of the table left.
//   - SetErrorMode: sets a flag of the process and has no failure.
//   - GetLocalTime: has no failure.
//   - MessageBoxW: not a file-system call; a box that cannot be shown returns
//     0, which is no Yes, so nothing is deleted on its account. Tests replace
//     the boxes whole, behind the platform seam.

#include <tuple>

#include "platform/system_call.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

struct SystemCalls {
  SystemCall<DWORD(WINAPI*)(HMODULE module, LPWSTR name, DWORD size)> GetModuleFileNameW;
  SystemCall<DWORD(WINAPI*)(LPCWSTR name)> GetFileAttributesW;
  SystemCall<BOOL(WINAPI*)(LPCWSTR name, LPSECURITY_ATTRIBUTES security)> CreateDirectoryW;
  SystemCall<HANDLE(WINAPI*)(LPCWSTR name, DWORD access, DWORD share,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE template_file)>
      CreateFileW;
  SystemCall<BOOL(WINAPI*)(HANDLE handle)> CloseHandle;
  SystemCall<BOOL(WINAPI*)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                           LPOVERLAPPED overlapped)>
      ReadFile;
  SystemCall<BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                           LPOVERLAPPED overlapped)>
      WriteFile;
  SystemCall<BOOL(WINAPI*)(HANDLE file, PLARGE_INTEGER size)> GetFileSizeEx;
  SystemCall<HANDLE(WINAPI*)(LPCWSTR name, LPWIN32_FIND_DATAW found)> FindFirstFileW;
  SystemCall<BOOL(WINAPI*)(HANDLE search)> FindClose;
  SystemCall<BOOL(WINAPI*)(LPCWSTR name)> DeleteFileW;
  SystemCall<BOOL(WINAPI*)(LPCWSTR from, LPCWSTR to, DWORD flags)> MoveFileExW;
  SystemCall<BOOL(WINAPI*)(HANDLE file)> FlushFileBuffers;
  SystemCall<BOOL(WINAPI*)(HANDLE search, LPWIN32_FIND_DATAW found)> FindNextFileW;
  // The store's lock (FileSystem::LockStore): the first byte of its file.
  SystemCall<BOOL(WINAPI*)(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                           LPOVERLAPPED overlapped)>
      LockFileEx;
  SystemCall<BOOL(WINAPI*)(HANDLE file, DWORD reserved, DWORD low, DWORD high,
                           LPOVERLAPPED overlapped)>
      UnlockFileEx;
  // The conversions of paths between UTF-8 and UTF-16: a path that cannot be
  // converted must not reach a file-system call as an empty one.
  SystemCall<int(WINAPI*)(UINT code_page, DWORD flags, LPCCH text, int length, LPWSTR wide,
                          int wide_length)>
      MultiByteToWideChar;
  SystemCall<int(WINAPI*)(UINT code_page, DWORD flags, LPCWCH wide, int wide_length, LPSTR text,
                          int length, LPCCH default_char, LPBOOL used_default)>
      WideCharToMultiByte;

  auto Rows() {
    return std::tie(GetModuleFileNameW, GetFileAttributesW, CreateDirectoryW, CreateFileW,
                    CloseHandle, ReadFile, WriteFile, GetFileSizeEx, FindFirstFileW, FindClose,
                    DeleteFileW, MoveFileExW, FlushFileBuffers, FindNextFileW, LockFileEx,
                    UnlockFileEx, MultiByteToWideChar, WideCharToMultiByte);
  }
};

static_assert(CheckRows<SystemCalls>());

// The table in use: every row the system's own until a test replaces it.
SystemCalls& Sys();

}  // namespace crustora::platform::win32
