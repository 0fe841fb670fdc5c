#include "platform/posix/trail.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

namespace {

// The failure noted last, until the seam writes or drops it.
struct NotedFailure {
  bool noted = false;
  std::string_view call;
  std::string path;  // for a call on a descriptor or handle, the file it is open on
  int error = 0;
  Status status = Status::kOk;
};

NotedFailure& Noted() {
  static NotedFailure noted;
  return noted;
}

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

// A control character as syslog daemons show one: '#' and its code in three
// octal digits (a line feed is #012, an escape #033).
void AppendEscaped(std::string& line, unsigned char control) {
  line += '#';
  line += static_cast<char>('0' + ((control >> 6U) & 7U));
  line += static_cast<char>('0' + ((control >> 3U) & 7U));
  line += static_cast<char>('0' + (control & 7U));
}

// `path` as the line holds it: a folder's name can neither end the line and
// begin another that passes for a program's, nor drive the terminal of
// whoever reads the log. The control characters below 0x20 and 0x7F are
// escaped, and so are those from 0x80 to 0x9F, which UTF-8 spells 0xC2 and
// a byte of 0x80 to 0x9F, by their code; every other byte, a letter of any
// script among them, stays.
void AppendSafe(std::string& line, std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    const auto next = i + 1 < path.size() ? static_cast<unsigned char>(path[i + 1]) : 0U;
    if (byte < 0x20U || byte == 0x7FU) {
      AppendEscaped(line, byte);
    } else if (byte == 0xC2U && next >= 0x80U && next <= 0x9FU) {
      AppendEscaped(line, static_cast<unsigned char>(next));
      ++i;
    } else {
      line += path[i];
    }
  }
}

void WriteLine(std::string_view call, const std::string& path, int error) {
  std::string line(call);
  if (!path.empty()) {
    line += ' ';
    AppendSafe(line, path);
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

// Whether the first argument of a call of the row named `call`, an int, is a
// descriptor; for these it is a resource, a signal, a priority.
bool IsOnDescriptor(std::string_view call) {
  return call != Sys().getrlimit.name && call != Sys().sigaction.name && call != Sys().syslog.name;
}

}  // namespace

int SendToLog(const char* socket_path, int priority, const char* line) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(socket_path);
  if (length >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, socket_path, length);
  // As the syslog daemon reads a line from a local program: the priority,
  // the local time, the program's name and process id, then the line.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  std::array<char, 32> stamp{};
  if (localtime_r(&now, &local) == nullptr ||
      std::strftime(stamp.data(), stamp.size(), "%b %e %H:%M:%S", &local) == 0) {
    stamp[0] = '\0';
  }
  std::string message = "<" + std::to_string(priority | LOG_USER) + ">" + stamp.data() +
                        " RemoveSampleData[" + std::to_string(::getpid()) + "]: " + line;
  // A datagram where the daemon reads them (journald, rsyslog), else a
  // stream whose messages end in a NUL; neither ever waits.
  for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const int log = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (log < 0) {
      return -1;
    }
    if (type == SOCK_STREAM) {
      message += '\0';
    }
    int result = ::connect(log, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (result == 0) {
      const ssize_t sent = ::send(log, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      result = sent == static_cast<ssize_t>(message.size()) ? 0 : -1;
      if (sent >= 0 && result != 0) {
        errno = EAGAIN;  // a stream that took part of it
      }
    }
    const int error = errno;
    (void)::close(log);
    errno = error;
    if (result == 0 || error != EPROTOTYPE) {
      return result;
    }
  }
  return -1;
}

void NoteFailure(const CallMade& made, int error, Status status) {
  NotedFailure& noted = Noted();
  noted.noted = true;
  noted.call = made.name;
  noted.path = made.path();
  // Asked now, while the descriptor is open on it.
  if (noted.path.empty() && made.handle.has_value() && IsOnDescriptor(made.name)) {
    const int kept = errno;  // the caller may look at it still
    noted.path = PathOfDescriptor(*made.handle);
    errno = kept;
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

}  // namespace crustora::platform::posix
