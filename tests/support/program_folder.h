#pragma once

// A throw-away program folder in a temporary directory, seen by the core
// through the real file system of the platform under test, as if the
// executable ran from it. Also the scripted message boxes and the set clock.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/forwarding.h"
#include "support/temporary_folder.h"

namespace crustora::test {

// The real file system, with the executable's path pointed at `exe`.
class ProgramFolderFileSystem : public ForwardingFileSystem {
 public:
  ProgramFolderFileSystem(platform::FileSystem& real, std::string exe)
      : ForwardingFileSystem(real), exe_(std::move(exe)) {}
  std::string ExecutablePath() override { return exe_; }

 private:
  std::string exe_;
};

struct ShownBox {
  std::string text;
  std::string title;
  std::uint32_t style = 0;
  friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

// Answers boxes from a script, in turn, and records every box shown. A Yes/No
// box with no scripted answer left is answered No; an OK box needs none.
class ScriptedBoxes : public platform::MessageBoxes {
 public:
  ScriptedBoxes() = default;
  explicit ScriptedBoxes(std::vector<int> answers) : answers_(answers.begin(), answers.end()) {}
  int Show(std::string_view text, std::string_view title, std::uint32_t style) override;

  void Answer(int button) { answers_.push_back(button); }
  const std::vector<ShownBox>& shown() const { return shown_; }
  std::vector<std::string> Titles() const;

 private:
  std::deque<int> answers_;
  std::vector<ShownBox> shown_;
};

class FixedClock : public platform::Clock {
 public:
  FixedClock() = default;
  explicit FixedClock(platform::LocalTime now) : now_(now) {}
  platform::LocalTime Now() override {
    ++readings_;
    return now_;
  }
  void Set(platform::LocalTime now) { now_ = now; }
  int readings() const { return readings_; }

 private:
  platform::LocalTime now_{2024, 7, 4, 13, 45, 7, 250};
  int readings_ = 0;
};

// The native file system, started afresh by Renew: what a run learns of the
// folders (the listing of a folder scanned for a name in another letter
// case) is kept for that run only, as a process of the program keeps it.
class RenewableFileSystem : public platform::FileSystem {
 public:
  RenewableFileSystem();
  void Renew();

  std::string ExecutablePath() override { return current_->ExecutablePath(); }
  std::int32_t Exist(const std::string& path) override { return current_->Exist(path); }
  platform::Status CreateFolder(const std::string& path) override {
    return current_->CreateFolder(path);
  }
  platform::Status OpenFile(const std::string& path, platform::OpenMode mode,
                            std::unique_ptr<platform::File>& file) override {
    return current_->OpenFile(path, mode, file);
  }
  platform::Status FindEntry(const std::string& path, platform::EntryAttributes& found) override {
    return current_->FindEntry(path, found);
  }
  platform::Status DeleteFile(const std::string& path) override {
    return current_->DeleteFile(path);
  }
  platform::Status RenameNoReplace(const std::string& from, const std::string& to) override {
    return current_->RenameNoReplace(from, to);
  }
  platform::Status ListNames(const std::string& folder, std::string_view prefix,
                             std::vector<std::string>& names) override {
    return current_->ListNames(folder, prefix, names);
  }
  platform::Status FinishDeletions(const std::string& folder,
                                   std::span<const std::string_view> names) override {
    return current_->FinishDeletions(folder, names);
  }
  platform::Status FlushFolder(const std::string& folder) override {
    return current_->FlushFolder(folder);
  }
  platform::Status LockStore(const std::string& folder,
                             std::unique_ptr<platform::StoreLock>& lock) override {
    return current_->LockStore(folder, lock);
  }

 private:
  std::unique_ptr<platform::FileSystem> current_;
};

// A fresh program folder (no DATA or CONTROL yet) under the system's
// temporary directory, removed again with everything in it.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder() = default;
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;
  ProgramFolder(ProgramFolder&&) = delete;
  ProgramFolder& operator=(ProgramFolder&&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path data() const { return root() / "DATA"; }
  std::filesystem::path control() const { return root() / "CONTROL"; }
  // The path of the executable as the platform spells it.
  std::string ExecutablePath() const;

  platform::FileSystem& fs() { return fs_; }
  platform::FileSystem& real_fs() { return *real_; }
  // The next run starts with a file system of its own, as a new process.
  void NewRun() { real_->Renew(); }
  ScriptedBoxes& boxes() { return boxes_; }
  FixedClock& clock() { return clock_; }
  platform::Platform os() { return {fs_, boxes_, clock_}; }
  // The same platform with another file system in front (a fault injector).
  platform::Platform os(platform::FileSystem& fs) { return {fs, boxes_, clock_}; }

  // Files in DATA (created on demand).
  void MakeDataFolder() const;
  void WriteData(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
  std::vector<std::uint8_t> ReadData(std::string_view name) const;
  bool HasData(std::string_view name) const;
  // The names in DATA, sorted; none when there is no DATA.
  std::vector<std::string> DataNames() const;

 private:
  TemporaryFolder root_;
  std::unique_ptr<RenewableFileSystem> real_;
  ProgramFolderFileSystem fs_;
  ScriptedBoxes boxes_;
  FixedClock clock_;
};

}  // namespace crustora::test
