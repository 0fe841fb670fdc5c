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

#include <array>
#include <string_view>
#include <tuple>

#include "platform/system_call.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

// The rows, one a line: the API as Windows names it (the row's field and
// name), the system's function it calls, and the call's type. A new call is
// one line here and one in the harness's list of its errors
// (tests/support/win32/system_call_faults.cpp); the table and its rows are
// made from this list (platform/system_call.h), so no row can be left out of
// either.
// FormatMessageW(flags, nullptr, message, 0, text, size, nullptr): the
// system's text for an error, in the language the system chooses.
DWORD WINAPI FormatSystemMessageW(DWORD flags, DWORD message, LPWSTR text, DWORD size);

#define CRUSTORA_WIN32_SYSTEM_CALLS(ROW)                                                          \
  ROW(GetModuleFileNameW, ::GetModuleFileNameW,                                                   \
      DWORD(WINAPI*)(HMODULE module, LPWSTR name, DWORD size))                                    \
  ROW(GetFileAttributesW, ::GetFileAttributesW, DWORD(WINAPI*)(LPCWSTR name))                     \
  ROW(CreateDirectoryW, ::CreateDirectoryW,                                                       \
      BOOL(WINAPI*)(LPCWSTR name, LPSECURITY_ATTRIBUTES security))                                \
  ROW(CreateFileW, ::CreateFileW,                                                                 \
      HANDLE(WINAPI*)(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,    \
                      DWORD disposition, DWORD flags, HANDLE template_file))                      \
  ROW(CloseHandle, ::CloseHandle, BOOL(WINAPI*)(HANDLE handle))                                   \
  ROW(ReadFile, ::ReadFile,                                                                       \
      BOOL(WINAPI*)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,                         \
                    LPOVERLAPPED overlapped))                                                     \
  ROW(WriteFile, ::WriteFile,                                                                     \
      BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,                       \
                    LPOVERLAPPED overlapped))                                                     \
  ROW(GetFileSizeEx, ::GetFileSizeEx, BOOL(WINAPI*)(HANDLE file, PLARGE_INTEGER size))            \
  ROW(FindFirstFileW, ::FindFirstFileW, HANDLE(WINAPI*)(LPCWSTR name, LPWIN32_FIND_DATAW found))  \
  ROW(FindClose, ::FindClose, BOOL(WINAPI*)(HANDLE search))                                       \
  ROW(DeleteFileW, ::DeleteFileW, BOOL(WINAPI*)(LPCWSTR name))                                    \
  ROW(MoveFileExW, ::MoveFileExW, BOOL(WINAPI*)(LPCWSTR from, LPCWSTR to, DWORD flags))           \
  ROW(FlushFileBuffers, ::FlushFileBuffers, BOOL(WINAPI*)(HANDLE file))                           \
  ROW(FindNextFileW, ::FindNextFileW, BOOL(WINAPI*)(HANDLE search, LPWIN32_FIND_DATAW found))     \
  /* What an open file is (its attributes, its count of names) and its                            \
     deletion, both on the handle: a deletion decides on the file it holds. */                    \
  ROW(GetFileInformationByHandleEx, ::GetFileInformationByHandleEx,                               \
      BOOL(WINAPI*)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size))        \
  ROW(SetFileInformationByHandle, ::SetFileInformationByHandle,                                   \
      BOOL(WINAPI*)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size))        \
  /* The store's lock (FileSystem::LockStore): the first byte of its file. */                     \
  ROW(LockFileEx, ::LockFileEx,                                                                   \
      BOOL(WINAPI*)(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,              \
                    LPOVERLAPPED overlapped))                                                     \
  ROW(UnlockFileEx, ::UnlockFileEx,                                                               \
      BOOL(WINAPI*)(HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED overlapped)) \
  /* Only on the lock's file: whether it is a lock a run made (empty, of one                      \
     link). */                                                                                    \
  ROW(GetFileInformationByHandle, ::GetFileInformationByHandle,                                   \
      BOOL(WINAPI*)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information))                       \
  /* The conversions of paths between UTF-8 and UTF-16: a path that cannot                        \
     be converted must not reach a file-system call as an empty one. */                           \
  ROW(MultiByteToWideChar, ::MultiByteToWideChar,                                                 \
      int(WINAPI*)(UINT code_page, DWORD flags, LPCCH text, int length, LPWSTR wide,              \
                   int wide_length))                                                              \
  ROW(WideCharToMultiByte, ::WideCharToMultiByte,                                                 \
      int(WINAPI*)(UINT code_page, DWORD flags, LPCWCH wide, int wide_length, LPSTR text,         \
                   int length, LPCCH default_char, LPBOOL used_default))                          \
  /* The trail of a failure (trail.h): the file a handle is open on, the                          \
     system's text for the error, the line written to the debug output,                           \
     which reports no failure, and the event of the Application log.                              \
     FormatMessageW only from the system's own table, without inserts                             \
     (FormatSystemMessageW: its list of arguments fits no row). */                                \
  ROW(GetFinalPathNameByHandleW, ::GetFinalPathNameByHandleW,                                     \
      DWORD(WINAPI*)(HANDLE file, LPWSTR path, DWORD size, DWORD flags))                          \
  ROW(FormatMessageW, FormatSystemMessageW,                                                       \
      DWORD(WINAPI*)(DWORD flags, DWORD message, LPWSTR text, DWORD size))                        \
  ROW(OutputDebugStringW, ::OutputDebugStringW, void(WINAPI*)(LPCWSTR line))                      \
  ROW(RegisterEventSourceW, ::RegisterEventSourceW,                                               \
      HANDLE(WINAPI*)(LPCWSTR server, LPCWSTR source))                                            \
  ROW(ReportEventW, ::ReportEventW,                                                               \
      BOOL(WINAPI*)(HANDLE log, WORD type, WORD category, DWORD event, PSID user, WORD count,     \
                    DWORD size, LPCWSTR * texts, LPVOID data))                                    \
  ROW(DeregisterEventSource, ::DeregisterEventSource, BOOL(WINAPI*)(HANDLE log))

CRUSTORA_SYSTEM_CALL_TABLE(CRUSTORA_WIN32_SYSTEM_CALLS);

// The table in use: every row the system's own until a test replaces it.
SystemCalls& Sys();

}  // namespace crustora::platform::win32
