// Windows attributes as the POSIX layer reads them: read-only is a file
// without any write permission bit, hidden and system live in the extended
// attribute user.DOSATTRIB ("0x2", "0x4", "0x6").

#include "support/attributes.h"

#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/posix/dos_attributes.h"
#include "platform/status.h"

namespace crustora::test {

namespace fs = std::filesystem;
using platform::posix::kDosAttributeName;

namespace {

::testing::AssertionResult SetDosBit(const fs::path& path, std::uint32_t bit, bool on) {
  // One bit is changed in the value already stored, so the other attribute survives: setting 0x4
  // on a file that holds 0x2 writes "0x6".
  std::uint32_t bits = 0;
  if (platform::posix::ReadDosAttributes(path.string(), bits) != platform::Status::kOk) {
    return ::testing::AssertionFailure() << "cannot read " << kDosAttributeName << " of " << path;
  }
  bits = on ? (bits | bit) : (bits & ~bit);
  std::array<char, 16> text{};
  // A 32-bit value takes at most ten characters here, so the buffer is never cut short. `length`
  // leaves out the final NUL, and so does the stored attribute.
  const int length = std::snprintf(text.data(), text.size(), "0x%x", bits);
  if (setxattr(path.c_str(), kDosAttributeName, text.data(), static_cast<std::size_t>(length), 0) !=
      0) {
    // Saved at once, since building the message below may change errno.
    const int error = errno;
    return ::testing::AssertionFailure()
           << "cannot set " << kDosAttributeName << " on " << path << ": " << std::strerror(error)
           << (error == ENOTSUP ? " (the file system keeps no user extended attributes)" : "");
  }
  // Reading back with the layer's own reader makes success mean that the layer sees the bit, not
  // just that the call returned 0.
  std::uint32_t now = 0;
  if (platform::posix::ReadDosAttributes(path.string(), now) != platform::Status::kOk ||
      (now & bit) != (on ? bit : 0)) {
    return ::testing::AssertionFailure() << "the attribute " << bit << " did not take on " << path;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult SetReadOnly(const fs::path& path, bool on) {
  constexpr fs::perms kAllWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  std::error_code error;
  if (on) {
    // All three bits must go, as a single one left would still make the file writable to the
    // layer.
    fs::permissions(path, kAllWrite, fs::perm_options::remove, error);
  } else {
    // Only the owner's bit comes back, so the round trip can narrow the permissions: 0664 becomes
    // 0444, then 0644.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, error);
  }
  if (error) {
    return ::testing::AssertionFailure()
           << "cannot change the permissions of " << path << ": " << error.message();
  }
  const bool writable = (fs::status(path).permissions() & kAllWrite) != fs::perms::none;
  // Equal means failure: still writable when read-only was asked for, or still read-only when it
  // was to be lifted.
  if (writable == on) {
    return ::testing::AssertionFailure() << "read-only " << on << " did not take on " << path;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SetHidden(const fs::path& path, bool on) {
  return SetDosBit(path, platform::posix::kDosHidden, on);
}

::testing::AssertionResult SetSystem(const fs::path& path, bool on) {
  return SetDosBit(path, platform::posix::kDosSystem, on);
}

// Returns an empty string when the folder can hold the attributes, else the reason it cannot.
// Tried on a real file, because support depends on the file system the folder lies on.
std::string CannotHideIn(const fs::path& folder) {
  const fs::path probe = folder / ".crustora-attribute-probe";
  // The temporary stream closes at the end of the condition, leaving an empty file to set the
  // attribute on.
  if (!std::ofstream(probe)) return "cannot make a file in " + folder.string();
  std::string why;
  if (setxattr(probe.c_str(), kDosAttributeName, "0x2", 3, 0) != 0) {
    why = "the file system of " + folder.string() +
          " keeps no user extended attributes, which hold the hidden and system attributes"
          " here: " +
          std::strerror(errno);
  }
  // A failed removal is dropped so that it neither throws nor replaces the answer in `why`.
  std::error_code ignored;
  fs::remove(probe, ignored);
  return why;
}

// A file is sparse wherever the file system can make it so, unasked.
::testing::AssertionResult MakeSparse(const fs::path& /*path*/) {
  return ::testing::AssertionSuccess();
}

}  // namespace crustora::test
