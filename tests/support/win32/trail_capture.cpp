// The Win32 layer's trail as a test reads it: the debug output's lines.

#include "support/trail_capture.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_call.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/text.h"
#include "platform/win32/win32_api.h"

namespace crustora::test {

using platform::win32::Sys;

// Collects the lines the layer sends to OutputDebugStringW while a TrailCapture lives. The
// constructor points that row of the call table at Keep, a plain function with no object of its
// own, which finds the capture through the static active_. The destructor puts the row back before
// it clears active_.
struct TrailCaptureRow {
  // OutputDebugStringW reports nothing: a failing one writes nothing.
  static void WINAPI Keep(LPCWSTR line) {
    TrailCapture* const capture = TrailCapture::active_;
    if (capture == nullptr || capture->failing_) return;
    std::wstring_view text(line);
    constexpr std::wstring_view kName = L"RemoveSampleData: ";
    // Both trims are conditional, and at most one newline goes: L"RemoveSampleData: done\n" is
    // kept as "done".
    if (text.starts_with(kName)) text.remove_prefix(kName.size());
    if (text.ends_with(L'\n')) text.remove_suffix(1);
    capture->lines_.push_back(platform::win32::Utf8Path(text));
  }
};

const TrailLayer kTrailLayer{.open = "CreateFileW",
                             .write = "WriteFile",
                             .access_denied = ERROR_ACCESS_DENIED,
                             .disk_full = ERROR_DISK_FULL};

TrailCapture::TrailCapture() {
  active_ = this;
  Sys().OutputDebugStringW.current = &TrailCaptureRow::Keep;
}

TrailCapture::~TrailCapture() {
  (void)platform::RestoreSystemCall(Sys(), "OutputDebugStringW");
  active_ = nullptr;
}

// The code, and the system's own text for it.
std::string TrailErrorText(SystemError error) {
  std::array<wchar_t, 512> text{};
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, error, 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
  // A failed lookup returns length 0, so the view is empty and the result is the bare number.
  std::wstring_view found(text.data(), length);
  // The width mask turns the message's own line breaks into spaces, which can leave one at the
  // end.
  while (!found.empty() &&
         (found.back() == L' ' || found.back() == L'\r' || found.back() == L'\n')) {
    found.remove_suffix(1);
  }
  std::string line = "error " + std::to_string(error);
  if (!found.empty()) line += " (" + platform::win32::Utf8Path(found) + ")";
  return line;
}

std::string TrailPath(std::string_view core_path) { return std::string(core_path); }

}  // namespace crustora::test
