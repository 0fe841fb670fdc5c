#include "platform/posix/dos_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>

#include "platform/posix/posix_error.h"
#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::optional<std::uint32_t> ParseDosAttributes(std::string_view value) {
  const std::string_view text = value.substr(0, value.find('\0'));
  if (text.size() < 3 || text.size() > 10 || text.substr(0, 2) != "0x") {
    return std::nullopt;
  }
  std::uint32_t bits = 0;
  for (const char c : text.substr(2)) {
    const int digit = HexDigit(c);
    if (digit < 0) {
      return std::nullopt;
    }
    bits = (bits << 4U) | static_cast<std::uint32_t>(digit);
  }
  return bits;
}

Status ReadDosAttributes(const std::string& path, std::uint32_t& bits) {
  bits = 0;
  std::string value(64, '\0');
  for (;;) {
    const ssize_t length =
        Sys().getxattr(path.c_str(), kDosAttributeName, value.data(), value.size());
    if (length >= 0) {
      value.resize(static_cast<std::size_t>(length));
      bits = ParseDosAttributes(value).value_or(0);
      return Status::kOk;
    }
    if (errno == ENODATA || errno == ENOTSUP) {
      return Status::kOk;  // no attributes kept for this file, or none at all here
    }
    if (errno != ERANGE) {
      return PosixError(errno);
    }
    // The value grew since it was first asked for: ask for its size.
    const ssize_t needed = Sys().getxattr(path.c_str(), kDosAttributeName, nullptr, 0);
    if (needed < 0) {
      return (errno == ENODATA || errno == ENOTSUP) ? Status::kOk : PosixError(errno);
    }
    value.resize(static_cast<std::size_t>(needed) + 1);
  }
}

}  // namespace crustora::platform::posix
