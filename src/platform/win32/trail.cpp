#include "platform/win32/trail.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32/system_calls.h"
#include "platform/win32/text.h"

namespace crustora::platform::win32 {

namespace {

// The failure noted last, until the seam writes or drops it.
struct NotedFailure {
  bool noted = false;
  std::string_view call;
  std::wstring path;  // for a call on a descriptor or handle, the file it is open on
  DWORD error = 0;
  Status status = Status::kOk;
};

NotedFailure& Noted() {
  static NotedFailure noted;
  return noted;
}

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

// `path` as the line holds it: a folder's name can neither end the line and
// begin another, nor drive the terminal of whoever reads the log. The
// control characters below 0x20, 0x7F, and those from 0x80 to 0x9F are
// escaped as syslog daemons show them, '#' and the code in three octal
// digits (a line feed is #012, an escape #033); every other character stays.
void AppendSafe(std::wstring& line, std::wstring_view path) {
  for (const wchar_t c : path) {
    const auto code = static_cast<unsigned>(c);
    if (code < 0x20U || (code >= 0x7FU && code <= 0x9FU)) {
      line += L'#';
      line += static_cast<wchar_t>(L'0' + ((code >> 6U) & 7U));
      line += static_cast<wchar_t>(L'0' + ((code >> 3U) & 7U));
      line += static_cast<wchar_t>(L'0' + (code & 7U));
    } else {
      line += c;
    }
  }
}

// The system's text for `error` on one line, without its line end; empty
// when the system has none.
std::wstring TextOf(DWORD error) {
  std::array<wchar_t, 512> text{};
  const DWORD length = Sys().FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      error, text.data(), static_cast<DWORD>(text.size()));
  std::wstring_view found(text.data(), std::min<std::size_t>(length, text.size()));
  while (!found.empty() &&
         (found.back() == L' ' || found.back() == L'\r' || found.back() == L'\n')) {
    found.remove_suffix(1);
  }
  return std::wstring(found);
}

// The line as an error event of the Application log, under the source
// RemoveSampleData, which Event Viewer shows after the fact; a source that
// no installer registered still shows its text.
void ReportToEventLog(const std::wstring& text) {
  const HANDLE source = Sys().RegisterEventSourceW(nullptr, L"RemoveSampleData");
  if (source == nullptr) {
    return;
  }
  constexpr DWORD kFailureEvent = 1;
  std::array<LPCWSTR, 1> texts{text.c_str()};
  (void)Sys().ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, kFailureEvent, nullptr, 1, 0,
                           texts.data(), nullptr);
  (void)Sys().DeregisterEventSource(source);
}

void WriteLine(std::string_view call, const std::wstring& path, DWORD error) {
  std::wstring line(call.begin(), call.end());  // a row's name is ASCII
  if (!path.empty()) {
    line += L' ';
    AppendSafe(line, path);
  }
  line += L": error " + std::to_wstring(error);
  if (const std::wstring text = TextOf(error); !text.empty()) {
    line += L" (";
    AppendSafe(line, text);
    line += L')';
  }
  Sys().OutputDebugStringW((L"RemoveSampleData: " + line + L'\n').c_str());
  ReportToEventLog(line);
}

}  // namespace

void NoteFailure(const CallMade& made, DWORD error, Status status) {
  NotedFailure& noted = Noted();
  noted.noted = true;
  noted.call = made.name;
  noted.path = UserForm(made.path());  // as the user knows it, not the long form
  // Asked now, while the handle is open on it.
  if (noted.path.empty() && made.handle.has_value()) {
    const DWORD kept = GetLastError();  // the caller may look at it still
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle the call was made on
    noted.path = PathOfHandle(reinterpret_cast<HANDLE>(*made.handle));
    SetLastError(kept);
  }
  noted.error = error;
  noted.status = status;
}

void SeamTrail::Forget() { Noted().noted = false; }

void SeamTrail::Report(Status status) {
  NotedFailure& noted = Noted();
  if (noted.noted && !IsAnswer(status) && noted.status == status) {
    noted.noted = false;
    WriteLine(noted.call, noted.path, noted.error);
  }
  noted.noted = false;
}

void SeamTrail::ReportUnlessMissing() {
  const NotedFailure& noted = Noted();
  if (noted.noted && noted.status != Status::kFileNotFound &&
      noted.status != Status::kPathNotFound) {
    Report(noted.status);
  }
  Forget();
}

}  // namespace crustora::platform::win32
