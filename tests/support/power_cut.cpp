/*
 * Models what a disk may hold after a power cut. Each file is held by a hard link in a stash and
 * known by its index; files and folders carry a durable state, and what has not been flushed waits
 * in pending_, in order. SnapshotFolder or FolderMade must come first for a folder, since
 * NamesChanged and Synced pass over one they do not know. Opened gives the index that Wrote,
 * Flushed and BytesAt take. Needs and the argument of Cut go by position in pending_, so nothing
 * may be recorded between the two. Cut then rebuilds the real folders and returns the events that
 * were lost.
 */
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
#include "support/file_key.h"
#include "support/files.h"

namespace crustora::test {

namespace fs = std::filesystem;

PowerCut::~PowerCut() {
  // The stash's links go, and with them nothing of the files: where a link
  // of a read-only file cannot be removed as it is (Windows), the file is
  // made writable for it and given its permissions back under its name.
  for (const Identity& file : files_) {
    std::error_code error;
    // A link already gone gives false without an error and needs nothing more; a real failure goes
    // on to the permissions.
    if (fs::remove(file.stash, error) || !error) continue;
    // Read before the write bit is added, because all links of a file share its permissions; they
    // go back through the name, as the stash link is gone by then.
    const fs::perms perms = fs::status(file.stash, error).permissions();
    fs::permissions(file.stash, fs::perms::owner_write, fs::perm_options::add, error);
    fs::remove(file.stash, error);
    fs::permissions(file.name, perms, fs::perm_options::replace, error);
  }
}

fs::path PowerCut::PathOf(const std::string& path) {
  // The bytes pass as char8_t so that they are read as UTF-8 whatever the locale. The loop then
  // drops a trailing separator: "/a/b/" becomes "/a/b", while "/" stays, having no relative part.
  fs::path entry = fs::path(std::u8string(path.begin(), path.end())).lexically_normal();
  while (!entry.has_filename() && entry.has_relative_path()) entry = entry.parent_path();
  return entry;
}

fs::path PowerCut::SpellingOnDisk(const fs::path& path) {
  std::error_code error;
  // An entry with the exact spelling wins, even a dangling link, since the status is not followed.
  // A name whose folder is missing comes back as given.
  if (fs::exists(fs::symlink_status(path, error)) || !fs::is_directory(path.parent_path(), error)) {
    return path;
  }
  const std::string wanted = CorePathOf(path.filename());
  std::optional<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path())) {
    if (!platform::EqualIgnoringCase(CorePathOf(entry.path().filename()), wanted)) continue;
    // Folder iteration has no fixed order, so the smallest spelling is taken to make the answer
    // repeatable: of "store" and "STORE", it is "STORE".
    if (!found.has_value() || CorePathOf(entry.path()) < CorePathOf(*found)) found = entry.path();
  }
  return found.value_or(path);
}

std::size_t PowerCut::IdentityOf(const fs::path& path, bool made) {
  const FileKey key = FileKeyOf(path);
  // A file that was found may be known already under another name, and then keeps its index and
  // takes the new name. One just made gets a new identity.
  if (!made) {
    const auto known = by_key_.find(key);
    if (known != by_key_.end()) {
      files_.at(known->second).name = path;
      return known->second;
    }
  }
  Identity file;
  file.stash = stash_.path() / std::to_string(files_.size());
  file.name = path;
  file.key = key;
  // The link keeps the file alive once its names are removed, so its bytes stay readable and its
  // inode cannot pass to another file. The stash must be on the same volume, as hard links do not
  // cross volumes.
  fs::create_hard_link(path, file.stash);
  // A file found counts its present bytes as durable; one just made starts with none.
  if (!made) file.durable = ReadBytes(path);
  files_.push_back(std::move(file));
  by_key_[key] = files_.size() - 1;
  return files_.size() - 1;
}

// Listing also registers: a regular file not seen before gets its identity and stash link here.
// Links and other special entries are left out.
PowerCut::Names PowerCut::NamesNow(const fs::path& folder) {
  Names names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const fs::file_status status = entry.symlink_status();
    if (fs::is_directory(status)) {
      // The 0 is a filler, not a file index, so `folder` must be tested before `file` is used.
      names[entry.path().filename()] = Item{true, 0};
    } else if (fs::is_regular_file(status)) {
      names[entry.path().filename()] = Item{false, IdentityOf(entry.path())};
    }
  }
  return names;
}

void PowerCut::SnapshotFolder(const fs::path& folder) {
  const fs::path found = SpellingOnDisk(folder);
  std::error_code error;
  // A second snapshot would turn changes still pending into durable ones, so a known folder is
  // left as it is. Folders inside it need a snapshot of their own.
  if (folders_.contains(found) || !fs::is_directory(found, error)) return;
  Folder& taken = folders_[found];
  taken.durable = NamesNow(found);
  taken.now = taken.durable;
}

std::size_t PowerCut::Opened(const fs::path& path, bool made) {
  return IdentityOf(SpellingOnDisk(path), made);
}

std::vector<std::uint8_t> PowerCut::BytesAt(std::size_t file, std::uint64_t offset,
                                            std::size_t count) const {
  // Read through the stash, so it works after the name is gone. The range is cut at the end of the
  // file: 8 bytes from offset 6 of a 10-byte file give 4.
  const std::vector<std::uint8_t> bytes = ReadBytes(files_.at(file).stash);
  if (offset >= bytes.size()) return {};
  const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  return {from, from + static_cast<std::ptrdiff_t>(
                           std::min<std::uint64_t>(count, bytes.size() - offset))};
}

void PowerCut::Wrote(std::size_t event, std::size_t file, std::uint64_t offset,
                     const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& was) {
  // Recorded even when no sector differs, because the write is still lost if the file ends up
  // without a name.
  writes_.emplace_back(event, file);
  constexpr std::uint64_t kPiece = 512;  // a sector
  std::uint64_t at = offset;
  const std::uint64_t end = offset + bytes.size();
  while (at < end) {
    // Pieces end at multiples of kPiece in the file, not in the write: 600 bytes at offset 500
    // split into 500-512, 512-1024 and 1024-1100.
    const std::uint64_t piece_end = std::min(end, (at / kPiece + 1) * kPiece);
    const auto first = static_cast<std::ptrdiff_t>(at - offset);
    const auto last = static_cast<std::ptrdiff_t>(piece_end - offset);
    // `was` holds what stood there before the write and is shorter where the file grew. A piece
    // reaching past it counts as changed.
    if (static_cast<std::size_t>(last) <= was.size() &&
        std::equal(bytes.begin() + first, bytes.begin() + last, was.begin() + first)) {
      at = piece_end;
      continue;  // the sector as it was
    }
    Change piece;
    piece.event = event;
    piece.file = file;
    piece.offset = at;
    piece.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at - offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(piece_end - offset));
    pending_.push_back(std::move(piece));
    at = piece_end;
  }
}

void PowerCut::Flushed(std::size_t event, std::size_t file) {
  Identity& identity = files_.at(file);
  // The flush settles the whole content as it is now, but no name: a new file can still vanish
  // with its folder entry.
  identity.durable = ReadBytes(identity.stash);
  identity.flushed = event;
  // These pieces are part of the durable bytes now; replayed by Cut, an older one could overwrite
  // newer content.
  std::erase_if(pending_, [file](const Change& change) { return change.file == file; });
}

void PowerCut::NamesChanged(std::size_t event, const fs::path& folder,
                            const std::optional<fs::path>& aside) {
  const fs::path found = SpellingOnDisk(folder);
  const auto it = folders_.find(found);
  if (it == folders_.end()) return;
  changes_.emplace_back(event, found);
  std::error_code error;
  Names now;
  // A folder that is gone lists as empty, so all its former names count as removed.
  if (fs::is_directory(fs::symlink_status(found, error))) now = NamesNow(found);
  Change change;
  // All differences found by one call form one change, so a rename inside the folder is kept or
  // lost whole.
  change.event = event;
  change.folder = found;
  for (const auto& [name, item] : now) {
    // The same name holding another file counts as a change too, as when a rename replaces it.
    const auto before = it->second.now.find(name);
    if (before == it->second.now.end() || before->second.folder != item.folder ||
        before->second.file != item.file) {
      change.names[name] = item;
    }
  }
  for (const auto& [name, item] : it->second.now) {
    if (!now.contains(name)) change.names[name] = std::nullopt;
  }
  // The file a deletion moved aside: under that name between the two calls.
  std::optional<Item> moved;
  // Applies when the one difference is a removed file. Removing "a" with aside ".a.7.removing"
  // gives two changes: "a" goes and the aside name holds the file, then the aside name goes. A cut
  // between them leaves the file under the aside name.
  if (aside.has_value() && change.names.size() == 1 && !change.names.begin()->second.has_value()) {
    const auto removed = it->second.now.find(change.names.begin()->first);
    if (removed != it->second.now.end() && !removed->second.folder) moved = removed->second;
  }
  it->second.now = std::move(now);
  if (change.names.empty()) return;
  if (moved.has_value()) change.names[aside->filename()] = moved;
  pending_.push_back(std::move(change));
  if (!moved.has_value()) return;
  Change removal;
  removal.event = event;
  // The first change already stands for the event, so losing just this second half does not report
  // the deletion as lost.
  removal.counted = false;
  removal.folder = found;
  removal.names[aside->filename()] = std::nullopt;
  pending_.push_back(std::move(removal));
}

// Gives for each pending change the position of an earlier one it cannot be kept without, or
// nothing. If change 0 names a new file and change 1 is a sector of it, the second entry is 0.
std::vector<std::optional<std::size_t>> PowerCut::Needs() const {
  std::vector<std::optional<std::size_t>> needs(pending_.size());
  // The files with a name on the disk.
  std::vector<bool> named(files_.size(), false);
  for (const auto& [folder, taken] : folders_) {
    for (const auto& [name, item] : taken.durable) {
      if (!item.folder) named.at(item.file) = true;
    }
  }
  for (std::size_t i = 1; i < pending_.size(); ++i) {
    const Change& change = pending_[i];
    if (!change.counted) needs[i] = i - 1;  // the removal of a name moved aside
    // A sector of a file that has no name on the disk but the one a change
    // before it gives it: without that change, the file is gone.
    if (!change.file.has_value() || named.at(*change.file)) continue;
    // Walks back from i - 1 to 0, so the nearest change that names the file is taken.
    for (std::size_t j = i; j-- > 0;) {
      const auto gives = [&](const auto& entry) {
        return entry.second.has_value() && !entry.second->folder &&
               entry.second->file == *change.file;
      };
      if (std::any_of(pending_[j].names.begin(), pending_[j].names.end(), gives)) {
        needs[i] = j;
        break;
      }
    }
  }
  return needs;
}

void PowerCut::FolderMade(std::size_t event, const fs::path& folder) {
  // Nothing in it is on the disk yet, nor its name in the folder above.
  folders_[SpellingOnDisk(folder)] = Folder{};
  NamesChanged(event, folder.parent_path());
}

void PowerCut::Synced(std::size_t event, const fs::path& folder) {
  const fs::path found = SpellingOnDisk(folder);
  const auto it = folders_.find(found);
  if (it == folders_.end()) return;
  it->second.durable = NamesNow(found);
  it->second.now = it->second.durable;
  // Recorded though no change is left pending, so that Cut can report the sync as lost when the
  // folder itself is gone.
  changes_.emplace_back(event, found);
  std::erase_if(pending_, [&found](const Change& change) {
    return !change.file.has_value() && change.folder == found;
  });
}

void PowerCut::Rewrite(const Identity& file, const std::vector<std::uint8_t>& bytes) {
  // Written through the stash link, in place, so each name of the file shows the bytes.
  if (ReadBytes(file.stash) == bytes) return;
  // A file without a write permission bit takes its bytes back all the same.
  const fs::perms perms = fs::status(file.stash).permissions();
  fs::permissions(file.stash, fs::perms::owner_write, fs::perm_options::add);
  WriteBytes(file.stash, bytes);
  fs::permissions(file.stash, perms, fs::perm_options::replace);
}

void PowerCut::Restore(const fs::path& folder, const Names& names) {
  // The listing is copied whole first, since the loop below removes entries from the folder being
  // listed.
  const std::vector<fs::directory_entry> entries{fs::directory_iterator(folder),
                                                 fs::directory_iterator()};
  std::vector<fs::path> kept;
  for (const fs::directory_entry& entry : entries) {
    const fs::path name = entry.path().filename();
    const fs::file_status status = entry.symlink_status();
    const auto durable = names.find(name);
    bool keep = !fs::is_directory(status) && !fs::is_regular_file(status);  // a link: untouched
    if (durable != names.end()) {
      // A file must match by key, not just by name: another file under the durable name is removed
      // and the right one linked back from the stash.
      keep = durable->second.folder
                 ? fs::is_directory(status)
                 : fs::is_regular_file(status) &&
                       FileKeyOf(entry.path()) == files_.at(durable->second.file).key;
    }
    if (keep) {
      kept.push_back(name);
      if (durable != names.end() && !durable->second.folder) {
        files_.at(durable->second.file).name = entry.path();
      }
    } else {
      fs::remove_all(entry.path());
    }
  }
  for (const auto& [name, item] : names) {
    if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
    if (item.folder) {
      // Made empty here; if the folder is tracked, its own turn in Cut fills it.
      fs::create_directory(folder / name);
    } else {
      fs::create_hard_link(files_.at(item.file).stash, folder / name);
      files_.at(item.file).name = folder / name;
    }
  }
}

std::vector<std::size_t> PowerCut::Cut(const std::vector<bool>& keep) {
  // The names each folder keeps: those on the disk, then the changes kept,
  // by their order.
  std::map<fs::path, Names> names;
  for (const auto& [folder, taken] : folders_) names[folder] = taken.durable;
  std::vector<std::size_t> dropped;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Change& change = pending_[i];
    // A position beyond the end of `keep` counts as dropped, so an empty `keep` leaves just the
    // durable state.
    if (i >= keep.size() || !keep[i]) {
      if (change.counted) dropped.push_back(change.event);
      continue;
    }
    if (change.file.has_value()) continue;
    Names& kept = names[change.folder];
    for (const auto& [name, item] : change.names) {
      if (item.has_value()) {
        kept[name] = *item;
      } else {
        kept.erase(name);
      }
    }
  }
  // Each folder after the folder that holds it: a folder whose name the
  // power cut took is gone, with everything in it, by its turn.
  std::vector<bool> present(files_.size(), false);
  // The map's path order puts "/s" before "/s/a", so a parent is restored, or its child removed,
  // before the child's turn.
  for (const auto& [folder, kept] : names) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) continue;
    Restore(folder, kept);
    for (const auto& [name, item] : kept) {
      if (!item.folder) present.at(item.file) = true;
    }
  }
  // Each file's bytes: those on the disk, then the pieces kept, by order.
  std::vector<std::vector<std::uint8_t>> bytes(files_.size());
  for (std::size_t i = 0; i < files_.size(); ++i) bytes[i] = files_[i].durable;
  for (std::size_t i = 0; i < pending_.size() && i < keep.size(); ++i) {
    const Change& change = pending_[i];
    if (!keep[i] || !change.file.has_value()) continue;
    std::vector<std::uint8_t>& content = bytes[*change.file];
    const auto end = static_cast<std::size_t>(change.offset) + change.bytes.size();
    // Growing fills with zeros: 100 durable bytes and a kept piece at 512-1024 give 1024 bytes,
    // with 100-511 zero where the piece between was lost.
    if (content.size() < end) content.resize(end);
    std::copy(change.bytes.begin(), change.bytes.end(),
              content.begin() + static_cast<std::ptrdiff_t>(change.offset));
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    // A file left without a name is not rewritten, as nothing in the folders shows it.
    if (present[i]) Rewrite(files_[i], bytes[i]);
  }
  std::sort(dropped.begin(), dropped.end());
  const auto was_dropped = [&dropped](std::size_t event) {
    return std::binary_search(dropped.begin(), dropped.end(), event);
  };
  std::vector<std::size_t> lost;
  for (const auto& [event, file] : writes_) {
    // One dropped sector is enough to lose a write, and so is a file without a name, even if its
    // bytes were flushed.
    if (!present.at(file) || was_dropped(event)) lost.push_back(event);
  }
  for (const auto& [event, folder] : changes_) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error)) || was_dropped(event)) {
      lost.push_back(event);
    }
  }
  // Sorted first, as std::unique removes adjacent duplicates only; an event can stand in both
  // lists.
  std::sort(lost.begin(), lost.end());
  lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
  return lost;
}

}  // namespace crustora::test
