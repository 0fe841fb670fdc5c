#include "support/program_folder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/native.h"

namespace crustora::testing {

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

namespace {

fs::path NewTemporaryRoot() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("crustora-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("cannot make a temporary program folder");
}

void MakeWritable(const fs::path& root) {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
}

}  // namespace

ProgramFolder::ProgramFolder()
    : root_(NewTemporaryRoot()),
      real_(platform::NewNativeFileSystem()),
      fs_(*real_, (root_ / "RemoveSampleData.exe").string()) {}

ProgramFolder::~ProgramFolder() {
  MakeWritable(root_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string ProgramFolder::ExecutablePath() const {
  return (root_ / "RemoveSampleData.exe").string();
}

void ProgramFolder::MakeDataFolder() const { fs::create_directories(data()); }

void ProgramFolder::WriteData(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
  MakeDataFolder();
  std::ofstream out(data() / fs::path(std::string(name)), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file");
}

std::vector<std::uint8_t> ProgramFolder::ReadData(std::string_view name) const {
  std::ifstream in(data() / fs::path(std::string(name)), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test file");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ProgramFolder::HasData(std::string_view name) const {
  return fs::exists(data() / fs::path(std::string(name)));
}

std::vector<std::string> ProgramFolder::DataNames() const {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(data(), ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace crustora::testing
