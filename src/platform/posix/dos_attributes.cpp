#include "platform/posix/dos_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <span>

#include "platform/bytes.h"
#include "platform/posix/error.h"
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

// Wine's text, or the text before Samba's NUL: "0x" and 1 to 8 hex digits.
std::optional<std::uint32_t> ParseHexText(std::string_view text) {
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

// The bytes of an attribute's value, as the byte helpers read them.
std::span<const std::uint8_t> AsBytes(std::string_view value) {
  return {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()};
}

constexpr std::size_t AlignUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

// Where each version of Samba's record keeps the attribute word, and how
// many bytes its fields take (version 2: those before its name).
struct RecordLayout {
  std::uint16_t version;
  std::size_t attributes_at;
  std::size_t length;
};

constexpr std::array<RecordLayout, 5> kRecordLayouts{{
    {1, 0, 40},
    {2, 4, 52},
    {3, 4, 44},
    {4, 4, 24},
    {5, 4, 16},
}};

// The attribute word of the binary record that follows the text's NUL at
// `start`.
std::optional<std::uint32_t> ParseRecord(std::string_view value, std::size_t start) {
  const std::size_t version_at = AlignUp(start, 2);
  const std::size_t level_at = version_at + 2;
  const std::size_t record_at = AlignUp(level_at + 2, 4);
  if (value.size() < record_at) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> bytes = AsBytes(value);
  const std::uint16_t version = DecodeU16(bytes.subspan(version_at).first<2>());
  if (DecodeU16(bytes.subspan(level_at).first<2>()) != version) {
    return std::nullopt;
  }
  for (const RecordLayout& layout : kRecordLayouts) {
    if (layout.version == version) {
      if (value.size() - record_at < layout.length) {
        return std::nullopt;
      }
      return DecodeU32(bytes.subspan(record_at + layout.attributes_at).first<4>());
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> ParseDosAttributes(std::string_view value) {
  const std::size_t nul = value.find('\0');
  const std::optional<std::uint32_t> text = ParseHexText(value.substr(0, nul));
  if (nul == std::string_view::npos || nul + 1 == value.size()) {
    return text;
  }
  const std::optional<std::uint32_t> record = ParseRecord(value, nul + 1);
  return record.has_value() ? record : text;
}

namespace {

// Reads the value through `get` (getxattr on a path or fgetxattr on a
// descriptor, each called as get(buffer, size)) and parses it.
template <typename Get>
Status ReadAttributeValue(Get get, std::uint32_t& bits) {
  bits = 0;
  std::string value(64, '\0');
  for (;;) {
    const ssize_t length = get(value.data(), value.size());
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
    const ssize_t needed = get(nullptr, 0);
    if (needed < 0) {
      return (errno == ENODATA || errno == ENOTSUP) ? Status::kOk : PosixError(errno);
    }
    value.resize(static_cast<std::size_t>(needed) + 1);
  }
}

}  // namespace

Status ReadDosAttributes(const std::string& path, std::uint32_t& bits) {
  return ReadAttributeValue(
      [&path](void* value, std::size_t size) {
        return Sys().getxattr(path.c_str(), kDosAttributeName, value, size);
      },
      bits);
}

Status ReadDosAttributes(int descriptor, std::uint32_t& bits) {
  return ReadAttributeValue(
      [descriptor](void* value, std::size_t size) {
        return Sys().fgetxattr(descriptor, kDosAttributeName, value, size);
      },
      bits);
}

}  // namespace crustora::platform::posix
