#include "platform/win32/text.h"

#include <algorithm>
#include <climits>
#include <cstddef>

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

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongSharePrefix = L"\\\\?\\UNC\\";

constexpr bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Whether every part of `rest`, what follows a drive's or a share's root, is
// a name: none empty (a doubled separator), "." or "..". The path may end in
// a separator, as a folder's does.
bool OnlyNames(std::wstring_view rest) {
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(L'\\'), rest.size());
    const std::wstring_view part = rest.substr(0, end);
    if (part.empty() || part == L"." || part == L"..") return false;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return true;
}

// Whether the path begins with "\\?\UNC\", "UNC" in any letter case.
bool BeginsWithLongShare(std::wstring_view path) {
  if (path.size() < kLongSharePrefix.size()) return false;
  for (std::size_t i = 0; i < kLongSharePrefix.size(); ++i) {
    wchar_t c = path[i];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
    if (c != kLongSharePrefix[i]) return false;
  }
  return true;
}

}  // namespace

std::wstring LongForm(std::wstring_view path) {
  if (path.starts_with(kLongPrefix) || path.starts_with(L"\\\\.\\")) return std::wstring(path);
  std::wstring usual(path);
  std::replace(usual.begin(), usual.end(), L'/', L'\\');
  const std::wstring_view form(usual);
  // "//?/" and "//./" are a device's form, which the system resolves.
  if (form.starts_with(kLongPrefix) || form.starts_with(L"\\\\.\\")) return usual;
  if (form.size() >= 3 && IsDriveLetter(form[0]) && form[1] == L':' && form[2] == L'\\') {
    return OnlyNames(form.substr(3)) ? std::wstring(kLongPrefix) + usual : usual;
  }
  if (form.starts_with(L"\\\\")) {
    // "\\server\share": a server's name, a separator and a share's name.
    const std::wstring_view share = form.substr(2);
    const std::size_t server_end = share.find(L'\\');
    if (server_end == 0 || server_end == std::wstring_view::npos ||
        server_end + 1 == share.size()) {
      return usual;
    }
    return OnlyNames(share) ? std::wstring(kLongSharePrefix) + std::wstring(share) : usual;
  }
  return usual;
}

std::wstring UserForm(std::wstring_view path) {
  if (BeginsWithLongShare(path)) {
    return L"\\\\" + std::wstring(path.substr(kLongSharePrefix.size()));
  }
  if (path.starts_with(kLongPrefix)) return std::wstring(path.substr(kLongPrefix.size()));
  return std::wstring(path);
}

bool WidePath(std::string_view utf8, std::wstring& wide) {
  if (!ToWide(CP_UTF8, false, utf8, wide)) return false;
  wide = LongForm(wide);
  return true;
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
