// The POSIX layer's trail as a test reads it: the syslog row's lines.

#include "support/trail_capture.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/system_calls.h"
#include "platform/system_call.h"

namespace crustora::test {

namespace {

using platform::posix::Sys;

std::vector<std::string>& Kept() {
  static std::vector<std::string> lines;
  return lines;
}
bool failing = false;

int Keep(int /*priority*/, const char* line) {
  if (failing) {
    errno = ECONNREFUSED;
    return -1;
  }
  Kept().emplace_back(line);
  return 0;
}

}  // namespace

const TrailLayer kTrailLayer{
    .open = "open", .write = "pwrite", .access_denied = EACCES, .disk_full = ENOSPC};

TrailCapture::TrailCapture() {
  Kept().clear();
  failing = false;
  Sys().syslog.current = &Keep;
}

TrailCapture::~TrailCapture() { (void)platform::RestoreSystemCall(Sys(), "syslog"); }

const std::vector<std::string>& TrailCapture::lines() const { return Kept(); }

void TrailCapture::SetFailing(bool fails) { failing = fails; }

std::string TrailErrorText(SystemError error) {
  const auto code = static_cast<int>(error);
  return std::string(strerrorname_np(code)) + " (" + strerrordesc_np(code) + ")";
}

std::string TrailPath(std::string_view core_path) { return std::string(core_path); }

}  // namespace crustora::test
