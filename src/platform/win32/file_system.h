#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace crustora::platform::win32 {

// The file system through the wide Win32 API. Paths arrive in UTF-8 and are
// converted for every call.
class Win32FileSystem final : public FileSystem {
 public:
  std::string ExecutablePath() override;
  std::int32_t Exist(const std::string& path) override;
  Status CreateFolder(const std::string& path) override;
  Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;
  Status FindEntry(const std::string& path, EntryAttributes& found) override;
  Status DeleteFile(const std::string& path) override;
  Status RenameNoReplace(const std::string& from, const std::string& to) override;
  Status ListNames(const std::string& folder, std::string_view prefix,
                   std::vector<std::string>& names) override;
  // Windows deletes a file in one call: no deletion is ever left half done.
  Status FinishDeletions(const std::string& /*folder*/,
                         std::span<const std::string_view> /*names*/) override {
    return Status::kOk;
  }
  // FlushFileBuffers on the folder, opened for writing with backup
  // semantics: Wine fsyncs the folder on the host; NTFS flushes it on the
  // versions of Windows that allow it, and others refuse it (a failure).
  Status FlushFolder(const std::string& folder) override;
  Status LockStore(const std::string& folder, std::unique_ptr<StoreLock>& lock) override;
};

}  // namespace crustora::platform::win32
