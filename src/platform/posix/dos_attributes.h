#pragma once

// The Windows attributes of a file on a POSIX file system, kept the way Wine
// and Samba keep them: the extended attribute user.DOSATTRIB holding "0x"
// followed by the attribute bits in hexadecimal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crustora::platform::posix {

inline constexpr const char* kDosAttributeName = "user.DOSATTRIB";
inline constexpr std::uint32_t kDosHidden = 0x2;
inline constexpr std::uint32_t kDosSystem = 0x4;

// The attribute bits of a raw user.DOSATTRIB value. Only the text up to the
// first NUL counts: Samba follows it with a binary record of its own. Empty
// when that text is not "0x" and one to eight hexadecimal digits.
std::optional<std::uint32_t> ParseDosAttributes(std::string_view value);

// The attribute bits of the file at `path`; 0 when it has none, when they
// cannot be read or parsed, or when the file system keeps no extended
// attributes.
std::uint32_t ReadDosAttributes(const std::string& path);

}  // namespace crustora::platform::posix
