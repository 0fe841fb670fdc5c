#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace crustora::platform::posix {

// The file system of a POSIX host, made to behave as the Windows one does
// where the suite depends on it: names match without regard to letter case,
// a file without any write permission bit is read-only (as Wine and Samba map
// the attribute) even for root, and the hidden and system attributes come
// from user.DOSATTRIB. Paths use '/'.
class PosixFileSystem : public FileSystem {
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
};

}  // namespace crustora::platform::posix
