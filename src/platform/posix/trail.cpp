#include "platform/posix/trail.h"

#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/posix/system_calls.h"
#include "platform/system_call.h"

namespace crustora::platform::posix {

namespace {

// The file the descriptor is open on, as the kernel names it; empty when it
// cannot tell.
std::string PathOfDescriptor(std::uintptr_t descriptor) {
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  std::array<char, 4096> target{};
  const ssize_t length = Sys().readlink(link.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
    return {};
  }
  return {target.data(), static_cast<std::size_t>(length)};
}

}  // namespace

void TrailFailure(int error) {
  const CallMade made = LastCallMade();  // the calls below are noted too
  std::string line(made.name);
  std::string path(made.path());
  if (path.empty() && made.handle.has_value()) {
    path = PathOfDescriptor(*made.handle);
  }
  if (!path.empty()) {
    line += ' ';
    line += path;
  }
  const char* const name = strerrorname_np(error);
  const char* const text = strerrordesc_np(error);
  line += ": ";
  line += name != nullptr ? std::string(name) : "errno " + std::to_string(error);
  if (text != nullptr) {
    line += " (";
    line += text;
    line += ')';
  }
  (void)Sys().syslog(LOG_ERR, line.c_str());
}

}  // namespace crustora::platform::posix
