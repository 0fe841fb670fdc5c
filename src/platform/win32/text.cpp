#include "platform/win32/text.h"

#include <climits>

#include "platform/win32/system_calls.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

namespace {

// Converts with MultiByteToWideChar; false when the text is not valid in the
// code page and `strict` asks for MB_ERR_INVALID_CHARS.
bool ToWide(UINT code_page, bool strict, std::string_view text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
  const int length = static_cast<int>(text.size());
  const int needed = Sys().MultiByteToWideChar(code_page, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  wide.resize(static_cast<std::size_t>(needed));
  return Sys().MultiByteToWideChar(code_page, flags, text.data(), length, wide.data(), needed) ==
         needed;
}

}  // namespace

bool WidePath(std::string_view utf8, std::wstring& wide) {
  return ToWide(CP_UTF8, false, utf8, wide);
}

std::string Utf8Path(std::wstring_view wide) {
  std::string utf8;
  if (wide.empty() || wide.size() > static_cast<std::size_t>(INT_MAX)) return utf8;
  const int length = static_cast<int>(wide.size());
  const int needed =
      Sys().WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return utf8;
  utf8.resize(static_cast<std::size_t>(needed));
  if (Sys().WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr,
                                nullptr) != needed) {
    utf8.clear();
  }
  return utf8;
}

bool BoxText(std::string_view text, std::wstring& wide) {
  return ToWide(CP_UTF8, true, text, wide) || ToWide(CP_ACP, false, text, wide);
}

}  // namespace crustora::platform::win32
