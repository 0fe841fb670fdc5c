#include "platform/win32/trail.h"

#include <array>
#include <string>
#include <string_view>

#include "platform/system_call.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/text.h"

namespace crustora::platform::win32 {

namespace {

// The file the handle is open on, as the system names it; empty when it
// cannot tell (a search handle, a handle closed already).
std::wstring PathOfHandle(HANDLE handle) {
  std::array<wchar_t, MAX_PATH + 8> path{};
  const DWORD length =
      Sys().GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length == 0 || length >= path.size()) {
    return {};
  }
  return UserForm(std::wstring_view(path.data(), length));
}

}  // namespace

void TrailFailure(DWORD error) {
  const CallMade made = LastCallMade();  // the calls below are noted too
  std::wstring line = L"RemoveSampleData: ";
  line.append(made.name.begin(), made.name.end());  // a row's name is ASCII
  // The path as the user knows it, without the long form it was given in.
  std::wstring path = UserForm(made.path());
  if (path.empty() && made.handle.has_value()) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle the call was made on
    path = PathOfHandle(reinterpret_cast<HANDLE>(*made.handle));
  }
  if (!path.empty()) {
    line += L' ';
    line += path;
  }
  line += L": error " + std::to_wstring(error) + L'\n';
  Sys().OutputDebugStringW(line.c_str());
}

}  // namespace crustora::platform::win32
