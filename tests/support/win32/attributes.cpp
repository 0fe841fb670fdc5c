// Windows attributes set the way a user would set them: SetFileAttributesW.

#include "support/attributes.h"

#include "platform/win32/win32_api.h"

// After <windows.h>, which the layer's header brings in.
#include <winioctl.h>

namespace crustora::test {

namespace fs = std::filesystem;

namespace {

::testing::AssertionResult SetAttribute(const fs::path& path, DWORD attribute, bool on) {
  const DWORD current = GetFileAttributesW(path.c_str());
  if (current == INVALID_FILE_ATTRIBUTES) {
    return ::testing::AssertionFailure()
           << "cannot read the attributes of " << path << ": error " << GetLastError();
  }
  const DWORD wanted = on ? (current | attribute) : (current & ~attribute);
  if (SetFileAttributesW(path.c_str(), wanted) == FALSE) {
    return ::testing::AssertionFailure()
           << "cannot set the attributes of " << path << ": error " << GetLastError();
  }
  // Wine keeps hidden and system in an extended attribute, which it cannot
  // add to a file that is already read-only: set read-only last.
  if ((GetFileAttributesW(path.c_str()) & attribute) != (on ? attribute : 0)) {
    return ::testing::AssertionFailure()
           << "the attribute " << attribute << " did not take on " << path;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult SetReadOnly(const fs::path& path, bool on) {
  return SetAttribute(path, FILE_ATTRIBUTE_READONLY, on);
}

::testing::AssertionResult SetHidden(const fs::path& path, bool on) {
  return SetAttribute(path, FILE_ATTRIBUTE_HIDDEN, on);
}

::testing::AssertionResult SetSystem(const fs::path& path, bool on) {
  return SetAttribute(path, FILE_ATTRIBUTE_SYSTEM, on);
}

// Windows keeps the attributes on every file system it writes to.
std::string CannotHideIn(const fs::path& /*folder*/) { return {}; }

// Where the file system cannot make a file sparse the request fails and the
// gap is written out as zeros, which is slow but no different to read.
::testing::AssertionResult MakeSparse(const fs::path& path) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return ::testing::AssertionFailure() << "cannot open " << path << ": error " << GetLastError();
  }
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  CloseHandle(file);
  return ::testing::AssertionSuccess();
}

}  // namespace crustora::test
