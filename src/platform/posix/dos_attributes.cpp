#include "platform/posix/dos_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>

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

std::uint32_t ReadDosAttributes(const std::string& path) {
  std::string value(64, '\0');
  for (;;) {
    const ssize_t length = getxattr(path.c_str(), kDosAttributeName, value.data(), value.size());
    if (length >= 0) {
      value.resize(static_cast<std::size_t>(length));
      return ParseDosAttributes(value).value_or(0);
    }
    if (errno != ERANGE) {
      return 0;  // ENODATA: none; ENOTSUP: no extended attributes
    }
    const ssize_t needed = getxattr(path.c_str(), kDosAttributeName, nullptr, 0);
    if (needed < 0) {
      return 0;
    }
    value.resize(static_cast<std::size_t>(needed) + 1);
  }
}

}  // namespace crustora::platform::posix
