#pragma once

// The Windows attributes of a file on a POSIX file system, kept the way Wine
// and Samba keep them in the extended attribute user.DOSATTRIB.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace crustora::platform::posix {

inline constexpr const char* kDosAttributeName = "user.DOSATTRIB";
inline constexpr std::uint32_t kDosReadOnly = 0x1;
inline constexpr std::uint32_t kDosHidden = 0x2;
inline constexpr std::uint32_t kDosSystem = 0x4;

// The attribute word of a raw user.DOSATTRIB value, in each layout the value
// has had. It starts with a text, "0x" and one to eight hexadecimal digits,
// or empty:
//
//   - the text alone, without a NUL (Wine);
//   - the text and its NUL, nothing after (early Samba);
//   - the text and its NUL, then Samba's binary record, laid out as Samba's
//     NDR encoding lays it: a zero byte pads to an even offset, then the
//     record version (16 bits), the same number again, zero bytes up to a
//     multiple of 4, and the record of that version. All numbers are
//     little-endian; the offsets below count from the record's start.
//
//       version 1: attribute word at 0 (40 bytes: then EA size, size,
//                  allocation size, creation and change times)
//       version 2: flags at 0, attribute word at 4 (52 bytes before a name)
//       version 3: valid-field flags at 0, attribute word at 4 (44 bytes)
//       version 4: valid-field flags at 0, attribute word at 4 (24 bytes)
//       version 5: valid-field flags at 0, attribute word at 4 (16 bytes)
//
// Samba 3.5 to 4.10 write the text and version 1 or 3; Samba 4.11 and later
// an empty text and version 4 or 5. Debian 12's Samba 4.17 writes, for a
// read-only, hidden and system file,
//   00 00 05 00 05 00 00 00 11 00 00 00 07 00 00 00 <creation time, 8 bytes>.
// As Samba reads it, a readable record wins over the text, and its word
// counts whatever its valid-field flags say. A record that cannot be read
// (another version, the two numbers differ, shorter than its fields) leaves
// the text. Empty when neither can be read.
std::optional<std::uint32_t> ParseDosAttributes(std::string_view value);

// The attribute bits of the file at `path` into `bits`: 0 when it has none,
// when the value is not in a form this layer reads, or when the file system
// keeps no extended attributes. A read that fails for another reason (an I/O
// error, no rights) is that failure, and `bits` is 0.
Status ReadDosAttributes(const std::string& path, std::uint32_t& bits);
// The same for the file open on `descriptor`.
Status ReadDosAttributes(int descriptor, std::uint32_t& bits);

}  // namespace crustora::platform::posix
