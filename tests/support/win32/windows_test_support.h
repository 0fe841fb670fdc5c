#pragma once

// Helpers for the Windows-only tests: paths with any Unicode name, files
// held open by "another program", and the few facts about the system the
// tests run on.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win32/text.h"
#include "platform/win32/win32_api.h"

namespace crustora::test::win32 {

namespace fs = std::filesystem;

// A path as the core spells it: UTF-8.
inline std::string CorePath(const fs::path& path) {
  return platform::win32::Utf8Path(path.native());
}

// True under Wine, whose ntdll exports its version.
inline bool RunningOnWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// True when the ANSI code page cannot spell the text. UTF-8 as the ANSI code
// page spells every text.
inline bool OutsideAnsiCodePage(const std::wstring& text) {
  if (GetACP() == CP_UTF8) return false;
  BOOL used_default = FALSE;
  const int length =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                          nullptr, 0, nullptr, &used_default);
  return length <= 0 || used_default != FALSE;
}

// A file held open the way another program of the suite, or another
// application, would hold it.
class HeldFile {
 public:
  HeldFile(const fs::path& path, DWORD access, DWORD share)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) {
      ADD_FAILURE() << "cannot hold " << path << " open: error " << GetLastError();
    }
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  HeldFile(HeldFile&&) = delete;
  HeldFile& operator=(HeldFile&&) = delete;
  ~HeldFile() { Release(); }

  HANDLE handle() const { return handle_; }
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

}  // namespace crustora::test::win32
