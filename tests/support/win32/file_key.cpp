#include "support/file_key.h"

#include <system_error>

#include "platform/win32/win32_api.h"

namespace crustora::test {

FileKey FileKeyOf(const std::filesystem::path& path) {
  // Attributes only: no other program's sharing mode refuses it, and a
  // folder or a link opens as itself.
  const HANDLE file = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info) != 0;
  const DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!known) {
    throw std::filesystem::filesystem_error(
        "cannot look at the file", path,
        std::error_code(static_cast<int>(error), std::system_category()));
  }
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32U) | info.nFileIndexLow};
}

}  // namespace crustora::test
