#pragma once

// The Windows attributes of a file on a POSIX file system, kept the way Wine
// and Samba keep them: the extended attribute user.DOSATTRIB holding "0x"
// followed by the attribute bits in hexadecimal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace crustora::platform::posix {

inline constexpr const char* kDosAttributeName = "user.DOSATTRIB";
inline constexpr std::uint32_t kDosHidden = 0x2;
inline constexpr std::uint32_t kDosSystem = 0x4;

// The attribute bits of a raw user.DOSATTRIB value. Only the text up to the
// first NUL counts: Samba follows it with a binary record of its own. Empty
// when that text is not "0x" and one to eight hexadecimal digits.
std::optional<std::uint32_t> ParseDosAttributes(std::string_view value);

// The attribute bits of the file at `path` into `bits`: 0 when it has none,
// when the value is not in a form this layer reads, or when the file system
// keeps no extended attributes. A read that fails for another reason (an I/O
// error, no rights) is that failure, and `bits` is 0.
Status ReadDosAttributes(const std::string& path, std::uint32_t& bits);

}  // namespace crustora::platform::posix
