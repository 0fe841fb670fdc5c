#include "support/power_cut.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_name.h"
#include "support/files.h"

namespace crustora::test {

namespace fs = std::filesystem;

PowerCut::~PowerCut() {
  // The stash's links go, and with them nothing of the files: where a link
  // of a read-only file cannot be removed as it is (Windows), the file is
  // made writable for it and given its permissions back under its name.
  for (const Identity& file : files_) {
    std::error_code error;
    if (fs::remove(file.stash, error) || !error) continue;
    const fs::perms perms = fs::status(file.stash, error).permissions();
    fs::permissions(file.stash, fs::perms::owner_write, fs::perm_options::add, error);
    fs::remove(file.stash, error);
    fs::permissions(file.name, perms, fs::perm_options::replace, error);
  }
}

fs::path PowerCut::PathOf(const std::string& path) {
  fs::path entry = fs::path(std::u8string(path.begin(), path.end())).lexically_normal();
  while (!entry.has_filename() && entry.has_relative_path()) entry = entry.parent_path();
  return entry;
}

fs::path PowerCut::OnDisk(const fs::path& path) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(path, error)) || !fs::is_directory(path.parent_path(), error)) {
    return path;
  }
  const std::string wanted = CorePathOf(path.filename());
  std::optional<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path())) {
    if (!platform::EqualIgnoringCase(CorePathOf(entry.path().filename()), wanted)) continue;
    if (!found.has_value() || CorePathOf(entry.path()) < CorePathOf(*found)) found = entry.path();
  }
  return found.value_or(path);
}

std::size_t PowerCut::IdentityOf(const fs::path& path, bool made) {
  if (!made) {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      if (!fs::equivalent(files_[i].stash, path)) continue;
      files_[i].name = path;
      return i;
    }
  }
  Identity file;
  file.stash = stash_.path() / std::to_string(files_.size());
  file.name = path;
  fs::create_hard_link(path, file.stash);
  if (!made) file.durable = ReadBytes(path);
  files_.push_back(std::move(file));
  return files_.size() - 1;
}

std::map<fs::path, PowerCut::Item> PowerCut::NamesNow(const fs::path& folder) {
  std::map<fs::path, Item> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      names[entry.path().filename()] = Item{true, 0};
    } else if (fs::is_regular_file(status)) {
      names[entry.path().filename()] = Item{false, IdentityOf(entry.path())};
    }
  }
  return names;
}

void PowerCut::Before(const fs::path& folder) {
  const fs::path found = OnDisk(folder);
  std::error_code error;
  if (folders_.contains(found) || !fs::is_directory(found, error)) return;
  folders_[found].durable = NamesNow(found);
}

std::size_t PowerCut::Opened(const fs::path& path, bool made) {
  return IdentityOf(OnDisk(path), made);
}

void PowerCut::Wrote(std::size_t event, std::size_t file) { writes_.emplace_back(event, file); }

void PowerCut::Flushed(std::size_t event, std::size_t file) {
  Identity& identity = files_.at(file);
  identity.durable = ReadBytes(identity.stash);
  identity.flushed = event;
}

void PowerCut::NamesChanged(std::size_t event, const fs::path& folder) {
  const fs::path found = OnDisk(folder);
  if (folders_.contains(found)) changes_.emplace_back(event, found);
}

void PowerCut::FolderMade(std::size_t event, const fs::path& folder) {
  NamesChanged(event, folder.parent_path());
  // Nothing in it is on the disk yet, nor its name in the folder above.
  folders_[OnDisk(folder)] = Folder{};
}

void PowerCut::Synced(std::size_t event, const fs::path& folder) {
  const fs::path found = OnDisk(folder);
  const auto it = folders_.find(found);
  if (it == folders_.end()) return;
  it->second.durable = NamesNow(found);
  it->second.synced = event;
  changes_.emplace_back(event, found);
}

void PowerCut::Rewrite(const Identity& file) {
  if (ReadBytes(file.stash) == file.durable) return;
  // A file without a write permission bit takes its bytes back all the same.
  const fs::perms perms = fs::status(file.stash).permissions();
  fs::permissions(file.stash, fs::perms::owner_write, fs::perm_options::add);
  WriteBytes(file.stash, file.durable);
  fs::permissions(file.stash, perms, fs::perm_options::replace);
}

void PowerCut::Restore(const fs::path& folder, const Folder& names) {
  const std::vector<fs::directory_entry> entries{fs::directory_iterator(folder),
                                                 fs::directory_iterator()};
  std::vector<fs::path> kept;
  for (const fs::directory_entry& entry : entries) {
    const fs::path name = entry.path().filename();
    const fs::file_status status = entry.symlink_status();
    const auto durable = names.durable.find(name);
    bool keep = !fs::is_directory(status) && !fs::is_regular_file(status);  // a link: untouched
    if (durable != names.durable.end()) {
      keep = durable->second.folder
                 ? fs::is_directory(status)
                 : fs::is_regular_file(status) &&
                       fs::equivalent(entry.path(), files_.at(durable->second.file).stash);
    }
    if (keep) {
      kept.push_back(name);
      if (durable != names.durable.end() && !durable->second.folder) {
        files_.at(durable->second.file).name = entry.path();
      }
    } else {
      fs::remove_all(entry.path());
    }
  }
  for (const auto& [name, item] : names.durable) {
    if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
    if (item.folder) {
      fs::create_directory(folder / name);
    } else {
      fs::create_hard_link(files_.at(item.file).stash, folder / name);
      files_.at(item.file).name = folder / name;
    }
  }
}

std::vector<std::size_t> PowerCut::Cut() {
  // Each folder after the folder that holds it: a folder whose name the
  // power cut took is gone, with everything in it, by its turn.
  std::vector<bool> present(files_.size(), false);
  for (const auto& [folder, names] : folders_) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) continue;
    Restore(folder, names);
    for (const auto& [name, item] : names.durable) {
      if (!item.folder) present.at(item.file) = true;
    }
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (present[i]) Rewrite(files_[i]);
  }
  std::vector<std::size_t> lost;
  for (const auto& [event, file] : writes_) {
    const std::optional<std::size_t> flushed = files_.at(file).flushed;
    if (!present.at(file) || !flushed.has_value() || *flushed < event) lost.push_back(event);
  }
  for (const auto& [event, folder] : changes_) {
    const std::optional<std::size_t> synced = folders_.at(folder).synced;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)) || !synced.has_value() ||
        *synced < event) {
      lost.push_back(event);
    }
  }
  std::sort(lost.begin(), lost.end());
  return lost;
}

}  // namespace crustora::test
