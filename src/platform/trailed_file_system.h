#pragma once

// The trail of failures at the seam: a layer's file system whose failures
// leave their line there, where the program learns of them, and nowhere
// else. A layer notes the system error it turns into a status as it turns
// it (its trail.h), since only then does it know the call and its error; it
// is written only when the seam's call returns that very status as a
// failure. A failure the layer goes past (a look-up in one letter case that
// then finds the name in another, a cleanup whose failure changes nothing)
// leaves no line, and a seam call leaves at most one.
//
// `Trail` is the layer's: Trail::Forget() drops the failure noted, if any;
// Trail::Report(status) writes its line when `status` is a failure and the
// noted failure was turned into that status, then drops it;
// Trail::ReportUnlessMissing() writes it unless it means only that the entry
// is not there (Exist answers 0 for either, and the program acts on it).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace crustora::platform {

template <typename Trail>
class TrailedFile final : public File {
 public:
  explicit TrailedFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
  TrailedFile(const TrailedFile&) = delete;
  TrailedFile& operator=(const TrailedFile&) = delete;
  TrailedFile(TrailedFile&&) = delete;
  TrailedFile& operator=(TrailedFile&&) = delete;
  ~TrailedFile() override {
    Trail::Forget();
    file_.reset();  // the program learns nothing of a close here
    Trail::Forget();
  }

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& read) override {
    Trail::Forget();
    return Reported(file_->ReadAt(offset, buffer, read));
  }
  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                 std::size_t& written) override {
    Trail::Forget();
    return Reported(file_->WriteAt(offset, data, written));
  }
  Status Size(std::uint64_t& size) override {
    Trail::Forget();
    return Reported(file_->Size(size));
  }
  Status Flush() override {
    Trail::Forget();
    return Reported(file_->Flush());
  }
  Status Close() override {
    Trail::Forget();
    return Reported(file_->Close());
  }

 private:
  static Status Reported(Status status) {
    Trail::Report(status);
    return status;
  }

  std::unique_ptr<File> file_;
};

template <typename Trail>
class TrailedStoreLock final : public StoreLock {
 public:
  explicit TrailedStoreLock(std::unique_ptr<StoreLock> lock) : lock_(std::move(lock)) {}
  TrailedStoreLock(const TrailedStoreLock&) = delete;
  TrailedStoreLock& operator=(const TrailedStoreLock&) = delete;
  TrailedStoreLock(TrailedStoreLock&&) = delete;
  TrailedStoreLock& operator=(TrailedStoreLock&&) = delete;
  ~TrailedStoreLock() override {
    Trail::Forget();
    lock_.reset();  // a release the program learns nothing of
    Trail::Forget();
  }

 private:
  std::unique_ptr<StoreLock> lock_;
};

template <typename Trail>
class TrailedFileSystem final : public FileSystem {
 public:
  explicit TrailedFileSystem(std::unique_ptr<FileSystem> fs) : fs_(std::move(fs)) {}
  TrailedFileSystem(const TrailedFileSystem&) = delete;
  TrailedFileSystem& operator=(const TrailedFileSystem&) = delete;
  TrailedFileSystem(TrailedFileSystem&&) = delete;
  TrailedFileSystem& operator=(TrailedFileSystem&&) = delete;
  ~TrailedFileSystem() override = default;

  std::string ExecutablePath() override {
    Trail::Forget();
    std::string path = fs_->ExecutablePath();
    if (path.empty()) {
      Trail::ReportUnlessMissing();
    }
    Trail::Forget();
    return path;
  }
  std::int32_t Exist(const std::string& path) override {
    Trail::Forget();
    const std::int32_t found = fs_->Exist(path);
    if (found == 0) {
      Trail::ReportUnlessMissing();
    }
    Trail::Forget();
    return found;
  }
  Status CreateFolder(const std::string& path) override {
    Trail::Forget();
    return Reported(fs_->CreateFolder(path));
  }
  Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override {
    Trail::Forget();
    const Status status = Reported(fs_->OpenFile(path, mode, file));
    if (file != nullptr) {
      file = std::make_unique<TrailedFile<Trail>>(std::move(file));
    }
    return status;
  }
  Status FindEntry(const std::string& path, EntryAttributes& found) override {
    Trail::Forget();
    return Reported(fs_->FindEntry(path, found));
  }
  Status DeleteFile(const std::string& path) override {
    Trail::Forget();
    return Reported(fs_->DeleteFile(path));
  }
  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    Trail::Forget();
    return Reported(fs_->RenameNoReplace(from, to));
  }
  Status ListNames(const std::string& folder, std::string_view prefix,
                   std::vector<std::string>& names) override {
    Trail::Forget();
    return Reported(fs_->ListNames(folder, prefix, names));
  }
  Status FinishDeletions(const std::string& folder,
                         std::span<const std::string_view> names) override {
    Trail::Forget();
    return Reported(fs_->FinishDeletions(folder, names));
  }
  Status FlushFolder(const std::string& folder) override {
    Trail::Forget();
    return Reported(fs_->FlushFolder(folder));
  }
  Status LockStore(const std::string& folder, std::unique_ptr<StoreLock>& lock) override {
    Trail::Forget();
    const Status status = Reported(fs_->LockStore(folder, lock));
    if (lock != nullptr) {
      lock = std::make_unique<TrailedStoreLock<Trail>>(std::move(lock));
    }
    return status;
  }

 private:
  static Status Reported(Status status) {
    Trail::Report(status);
    return status;
  }

  std::unique_ptr<FileSystem> fs_;
};

}  // namespace crustora::platform
