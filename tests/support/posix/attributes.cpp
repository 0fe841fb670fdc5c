// Windows attributes as the POSIX layer reads them: read-only is a file
// without any write permission bit, hidden and system live in the extended
// attribute user.DOSATTRIB ("0x2", "0x4", "0x6").

#include "support/attributes.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/dos_attributes.h"

namespace crustora::testing {

namespace fs = std::filesystem;
using platform::posix::kDosAttributeName;

namespace {

void SetDosBit(const fs::path& path, std::uint32_t bit, bool on) {
  std::uint32_t bits = 0;
  ASSERT_EQ(platform::posix::ReadDosAttributes(path.string(), bits), platform::Status::kOk) << path;
  bits = on ? (bits | bit) : (bits & ~bit);
  std::array<char, 16> text{};
  const int length = std::snprintf(text.data(), text.size(), "0x%x", bits);
  if (setxattr(path.c_str(), kDosAttributeName, text.data(), static_cast<std::size_t>(length), 0) ==
      0) {
    return;
  }
  const int error = errno;
  if (error == ENOTSUP) {
    // Marks the calling test as skipped; it must return when IsSkipped().
    GTEST_SKIP() << "the temporary folder's file system keeps no user extended attributes,"
                    " which hold the hidden and system attributes here";
  }
  ADD_FAILURE() << "cannot set " << kDosAttributeName << " on " << path << ": "
                << std::strerror(error);
}

}  // namespace

void SetReadOnly(const fs::path& path, bool on) {
  constexpr fs::perms kAllWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if (on) {
    fs::permissions(path, kAllWrite, fs::perm_options::remove);
  } else {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  }
}

void SetHidden(const fs::path& path, bool on) { SetDosBit(path, platform::posix::kDosHidden, on); }

void SetSystem(const fs::path& path, bool on) { SetDosBit(path, platform::posix::kDosSystem, on); }

}  // namespace crustora::testing
