// Windows attributes set the way a user would set them: SetFileAttributesW.

#include "support/attributes.h"

#include <gtest/gtest.h>

#include "platform/win32/win32_api.h"

namespace crustora::testing {

namespace fs = std::filesystem;

namespace {

void SetAttribute(const fs::path& path, DWORD attribute, bool on) {
  const DWORD current = GetFileAttributesW(path.c_str());
  if (current == INVALID_FILE_ATTRIBUTES) {
    ADD_FAILURE() << "cannot read the attributes of " << path << ": error " << GetLastError();
    return;
  }
  const DWORD wanted = on ? (current | attribute) : (current & ~attribute);
  if (SetFileAttributesW(path.c_str(), wanted) == FALSE) {
    ADD_FAILURE() << "cannot set the attributes of " << path << ": error " << GetLastError();
    return;
  }
  // Wine keeps hidden and system in an extended attribute, which it cannot
  // add to a file that is already read-only: set read-only last.
  if ((GetFileAttributesW(path.c_str()) & attribute) != (on ? attribute : 0)) {
    ADD_FAILURE() << "the attribute " << attribute << " did not take on " << path;
  }
}

}  // namespace

void SetReadOnly(const fs::path& path, bool on) { SetAttribute(path, FILE_ATTRIBUTE_READONLY, on); }

void SetHidden(const fs::path& path, bool on) { SetAttribute(path, FILE_ATTRIBUTE_HIDDEN, on); }

void SetSystem(const fs::path& path, bool on) { SetAttribute(path, FILE_ATTRIBUTE_SYSTEM, on); }

}  // namespace crustora::testing
