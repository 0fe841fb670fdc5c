#include "support/program_folder.h"

#include "platform/native.h"
#include "support/files.h"

namespace crustora::test {

namespace fs = std::filesystem;

int ScriptedBoxes::Show(std::string_view text, std::string_view title, std::uint32_t style) {
  shown_.push_back({std::string(text), std::string(title), style});
  if ((style & platform::kMbTypeMask) != platform::kMbYesNo) return platform::kIdOk;
  if (answers_.empty()) return platform::kIdNo;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::vector<std::string> ScriptedBoxes::Titles() const {
  std::vector<std::string> titles;
  titles.reserve(shown_.size());
  for (const ShownBox& box : shown_) titles.push_back(box.title);
  return titles;
}

RenewableFileSystem::RenewableFileSystem() : current_(platform::NewNativeFileSystem()) {}

void RenewableFileSystem::Renew() { current_ = platform::NewNativeFileSystem(); }

ProgramFolder::ProgramFolder()
    : real_(std::make_unique<RenewableFileSystem>()), fs_(*real_, ExecutablePath()) {}

std::string ProgramFolder::ExecutablePath() const {
  return (root() / "RemoveSampleData.exe").string();
}

void ProgramFolder::MakeDataFolder() const { fs::create_directories(data()); }

void ProgramFolder::WriteData(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
  MakeDataFolder();
  WriteBytes(data() / fs::path(std::string(name)), bytes);
}

std::vector<std::uint8_t> ProgramFolder::ReadData(std::string_view name) const {
  return ReadBytes(data() / fs::path(std::string(name)));
}

bool ProgramFolder::HasData(std::string_view name) const {
  return fs::exists(data() / fs::path(std::string(name)));
}

std::vector<std::string> ProgramFolder::DataNames() const {
  std::error_code ignored;
  if (!fs::is_directory(data(), ignored)) return {};
  // The lock's file is there while a test's run holds the store (its Store
  // lives), and goes with the hold: it is none of the store's.
  std::vector<std::string> names = Listing(data());
  std::erase(names, std::string(platform::kStoreLockName));
  return names;
}

}  // namespace crustora::test
