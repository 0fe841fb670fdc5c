#pragma once

// A file system that forwards every call to another one. Wrappers derive from
// it and override only the calls they change (a test's program folder, an
// injected failure).

#include "platform/platform.h"

namespace crustora::platform {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  std::string ExecutablePath() override { return target_.ExecutablePath(); }
  std::int32_t Exist(const std::string& path) override { return target_.Exist(path); }
  Status CreateFolder(const std::string& path) override { return target_.CreateFolder(path); }
  Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override {
    return target_.OpenFile(path, mode, file);
  }
  Status FindEntry(const std::string& path, EntryAttributes& found) override {
    return target_.FindEntry(path, found);
  }
  Status DeleteFile(const std::string& path) override { return target_.DeleteFile(path); }
  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    return target_.RenameNoReplace(from, to);
  }
  Status ListNames(const std::string& folder, std::string_view prefix,
                   std::vector<std::string>& names) override {
    return target_.ListNames(folder, prefix, names);
  }
  Status FinishDeletions(const std::string& folder) override {
    return target_.FinishDeletions(folder);
  }

 protected:
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace crustora::platform
