/*
 * Passes arguments, output parameters and returned statuses straight through to a target held by
 * reference, and adds no state or checks of its own. An override takes effect only for callers
 * that come through the wrapper: calls the target makes on itself do not come back here. Since a
 * wrapper is itself a file system, wrappers can be stacked, and the outermost sees a call first.
 */
#pragma once

// A file system that forwards every call to another one. The tests' wrappers
// derive from it and override only the calls they change (a test's program
// folder, an injected failure, another program acting meanwhile).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace crustora::test {

class ForwardingFileSystem : public platform::FileSystem {
 public:
  // Only the reference is kept, so the target must outlive this object.
  explicit ForwardingFileSystem(platform::FileSystem& target) : target_(target) {}

  std::string ExecutablePath() override { return target_.ExecutablePath(); }
  std::int32_t Exist(const std::string& path) override { return target_.Exist(path); }
  platform::Status CreateFolder(const std::string& path) override {
    return target_.CreateFolder(path);
  }
  // The target fills `file`, so later reads and writes go past the wrapper unless an override puts
  // a File of its own around it.
  platform::Status OpenFile(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::File>& file) override {
    return target_.OpenFile(path, mode, file);
  }
  platform::Status FindEntry(const std::string& path, platform::EntryAttributes& found) override {
    return target_.FindEntry(path, found);
  }
  platform::Status DeleteFile(const std::string& path) override { return target_.DeleteFile(path); }
  platform::Status RenameNoReplace(const std::string& from, const std::string& to) override {
    return target_.RenameNoReplace(from, to);
  }
  platform::Status ListNames(const std::string& folder, std::string_view prefix,
                             std::vector<std::string>& names) override {
    return target_.ListNames(folder, prefix, names);
  }
  platform::Status FinishDeletions(const std::string& folder,
                                   std::span<const std::string_view> names) override {
    return target_.FinishDeletions(folder, names);
  }
  platform::Status FlushFolder(const std::string& folder) override {
    return target_.FlushFolder(folder);
  }
  platform::Status LockStore(const std::string& folder,
                             std::unique_ptr<platform::StoreLock>& lock) override {
    return target_.LockStore(folder, lock);
  }

 protected:
  // For an override that still needs the plain call; calling its own method of the same name would
  // recurse.
  platform::FileSystem& target() { return target_; }

 private:
  platform::FileSystem& target_;
};

}  // namespace crustora::test
