#pragma once

// What a power cut leaves of the folders a run changed through the seam, as
// platform.h promises it and nothing more: a file's bytes as its last
// successful File::Flush left them (a file that was there before the run
// and never flushed: as they were; one the run made: none), and a folder's
// names as the last successful RenameNoReplace in it left them, that call
// putting every name made or removed in the folder before it on the disk
// too. Every other change of a name is undone: a file the run made goes, a
// file it deleted comes back, and a folder the run made goes with
// everything in it, renames within it put on the disk or not.
//
// Files are followed by identity. Each file a call may reach is kept under a
// hard link in a stash outside the program folder from the first call that
// may change its folder, when the folder is taken as the disk keeps it: a
// file renamed keeps its bytes under its new name, and a file deleted comes
// back as itself, with the permissions and attributes it has. Entries that
// are neither files nor folders (links) are neither followed nor touched.
//
// The seam harness (support/fault_injection.h) tells the model of each call
// that succeeded. Only the standard library reaches the disk here, never the
// layer under test: the harnesses below the seam neither count nor fail it.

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

#include "support/files.h"
#include "support/temporary_folder.h"

namespace crustora::test {

class PowerCut {
 public:
  PowerCut() = default;
  ~PowerCut();
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;
  PowerCut(PowerCut&&) = delete;
  PowerCut& operator=(PowerCut&&) = delete;

  // A path as the program spells it (UTF-8, perhaps with a final separator),
  // as the disk names it: the entry itself, never the empty name after a
  // final separator.
  static std::filesystem::path PathOf(const std::string& path);

  // Before a call that may change the names in `folder`: the folder as the
  // disk keeps it, its files and folders, taken the first time only.
  void Before(const std::filesystem::path& folder);
  // After an open that succeeded: the file `path` now names, made by the
  // open or not. Returns its identity.
  std::size_t Opened(const std::filesystem::path& path, bool made);
  // The call counted at `event` (from 0) wrote to the file `file`.
  void Wrote(std::size_t event, std::size_t file);
  // The call counted at `event` put the bytes of `file` on the disk.
  void Flushed(std::size_t event, std::size_t file);
  // The call counted at `event` made, removed or changed names in `folder`.
  void NamesChanged(std::size_t event, const std::filesystem::path& folder);
  // The call counted at `event` made the folder `folder`.
  void FolderMade(std::size_t event, const std::filesystem::path& folder);
  // The call counted at `event` put the names of `folder` on the disk.
  void Synced(std::size_t event, const std::filesystem::path& folder);

  // Puts every folder taken into the state the power cut leaves, and
  // returns the calls whose changes it undid, by the order they were counted
  // in. The run's files must be closed first.
  std::vector<std::size_t> Cut();

 private:
  struct Identity {
    std::filesystem::path stash;         // a hard link to the file
    std::filesystem::path name;          // where the program folder has it
    std::vector<std::uint8_t> durable;   // its bytes on the disk
    std::optional<std::size_t> flushed;  // the call that last put them there
  };
  // An entry as a folder's names on the disk hold it.
  struct Item {
    bool folder = false;
    std::size_t file = 0;  // its identity, for a file
  };
  struct Folder {
    std::map<std::filesystem::path, Item> durable;  // by name
    std::optional<std::size_t> synced;              // the call that put them there
  };

  // The entry `path` names on the disk: itself, or else the entry of its
  // folder whose name differs from its only in ASCII letter case (of several,
  // the byte-wise smallest, as the layers find it).
  static std::filesystem::path OnDisk(const std::filesystem::path& path);
  // The names of `folder` as they are now, each file by its identity.
  std::map<std::filesystem::path, Item> NamesNow(const std::filesystem::path& folder);
  // The identity of the file at `path`, a new one with the bytes it holds
  // now (empty: `made`) when no identity is that file.
  std::size_t IdentityOf(const std::filesystem::path& path, bool made = false);
  void Restore(const std::filesystem::path& folder, const Folder& names);
  static void Rewrite(const Identity& file);

  TemporaryFolder stash_;
  std::vector<Identity> files_;
  std::map<std::filesystem::path, Folder> folders_;
  std::vector<std::pair<std::size_t, std::size_t>> writes_;             // call, identity
  std::vector<std::pair<std::size_t, std::filesystem::path>> changes_;  // call, folder
};

inline PowerCut::~PowerCut() {
  namespace fs = std::filesystem;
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

inline std::filesystem::path PowerCut::PathOf(const std::string& path) {
  std::filesystem::path entry =
      std::filesystem::path(std::u8string(path.begin(), path.end())).lexically_normal();
  while (!entry.has_filename() && entry.has_relative_path()) entry = entry.parent_path();
  return entry;
}

inline std::filesystem::path PowerCut::OnDisk(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(fs::symlink_status(path, error)) || !fs::is_directory(path.parent_path(), error)) {
    return path;
  }
  const auto folded = [](const fs::path& name) {
    std::string text = CorePathOf(name);
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
  };
  const std::string wanted = folded(path.filename());
  std::optional<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path())) {
    if (folded(entry.path().filename()) != wanted) continue;
    if (!found.has_value() || CorePathOf(entry.path()) < CorePathOf(*found)) found = entry.path();
  }
  return found.value_or(path);
}

inline std::size_t PowerCut::IdentityOf(const std::filesystem::path& path, bool made) {
  namespace fs = std::filesystem;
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

inline std::map<std::filesystem::path, PowerCut::Item> PowerCut::NamesNow(
    const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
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

inline void PowerCut::Before(const std::filesystem::path& folder) {
  const std::filesystem::path found = OnDisk(folder);
  std::error_code error;
  if (folders_.contains(found) || !std::filesystem::is_directory(found, error)) return;
  folders_[found].durable = NamesNow(found);
}

inline std::size_t PowerCut::Opened(const std::filesystem::path& path, bool made) {
  return IdentityOf(OnDisk(path), made);
}

inline void PowerCut::Wrote(std::size_t event, std::size_t file) {
  writes_.emplace_back(event, file);
}

inline void PowerCut::Flushed(std::size_t event, std::size_t file) {
  Identity& identity = files_.at(file);
  identity.durable = ReadBytes(identity.stash);
  identity.flushed = event;
}

inline void PowerCut::NamesChanged(std::size_t event, const std::filesystem::path& folder) {
  const std::filesystem::path found = OnDisk(folder);
  if (folders_.contains(found)) changes_.emplace_back(event, found);
}

inline void PowerCut::FolderMade(std::size_t event, const std::filesystem::path& folder) {
  NamesChanged(event, folder.parent_path());
  // Nothing in it is on the disk yet, nor its name in the folder above.
  folders_[OnDisk(folder)] = Folder{};
}

inline void PowerCut::Synced(std::size_t event, const std::filesystem::path& folder) {
  const std::filesystem::path found = OnDisk(folder);
  const auto it = folders_.find(found);
  if (it == folders_.end()) return;
  it->second.durable = NamesNow(found);
  it->second.synced = event;
  changes_.emplace_back(event, found);
}

inline void PowerCut::Rewrite(const Identity& file) {
  namespace fs = std::filesystem;
  if (ReadBytes(file.stash) == file.durable) return;
  // A file without a write permission bit takes its bytes back all the same.
  const fs::perms perms = fs::status(file.stash).permissions();
  fs::permissions(file.stash, fs::perms::owner_write, fs::perm_options::add);
  WriteBytes(file.stash, file.durable);
  fs::permissions(file.stash, perms, fs::perm_options::replace);
}

inline void PowerCut::Restore(const std::filesystem::path& folder, const Folder& names) {
  namespace fs = std::filesystem;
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

inline std::vector<std::size_t> PowerCut::Cut() {
  namespace fs = std::filesystem;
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
