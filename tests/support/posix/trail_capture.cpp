// The POSIX layer's trail as a test reads it: the syslog row's lines.

#include "support/trail_capture.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/system_calls.h"
#include "platform/system_call.h"

namespace crustora::test {

using platform::posix::Sys;

struct TrailCaptureRow {
  static int Keep(int /*priority*/, const char* line) {
    TrailCapture* const capture = TrailCapture::active_;
    // With no capture alive, or one set to fail, the line is not kept and the caller sees -1 with
    // errno set.
    if (capture == nullptr || capture->failing_) {
      errno = ECONNREFUSED;
      return -1;
    }
    capture->lines_.emplace_back(line);
    return 0;
  }
};

const TrailLayer kTrailLayer{
    .open = "open", .write = "pwrite", .access_denied = EACCES, .disk_full = ENOSPC};

TrailCapture::TrailCapture() {
  // Set before the row points at Keep, so that a call through the row finds the capture.
  active_ = this;
  Sys().syslog.current = &TrailCaptureRow::Keep;
}

// Undoes the constructor in reverse: the row goes back first, then the pointer Keep reads.
TrailCapture::~TrailCapture() {
  (void)platform::RestoreSystemCall(Sys(), "syslog");
  active_ = nullptr;
}

// EACCES gives "EACCES (Permission denied)".
std::string TrailErrorText(SystemError error) {
  const auto code = static_cast<int>(error);
  return std::string(strerrorname_np(code)) + " (" + strerrordesc_np(code) + ")";
}

std::string TrailPath(std::string_view core_path) { return std::string(core_path); }

}  // namespace crustora::test
