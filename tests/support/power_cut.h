#pragma once

// What a power cut leaves of the folders a run changed through the seam, as
// platform.h promises it and nothing more. A file's bytes are on the disk as
// its last successful File::Flush left them (a file that was there before
// the run and never flushed: as they were; one the run made: none), and a
// folder's names as the last successful RenameNoReplace or FlushFolder in it
// left them, that call putting every name made or removed in the folder
// before it on the disk too. Every other change is pending, and a power cut
// keeps any part of the pending changes, as a file system may choose:
//   - each call's changes of names in one folder, kept whole or not at all
//     (a rename: both names; a folder made: with everything in it);
//   - each 512-byte sector of a file's bytes that a write changed since its
//     file's last flush (a disk writes a sector whole or not at all).
// Cut() keeps those its caller chooses, by their order; dropping them all
// is the harshest state: a file the run made goes, a file it deleted comes
// back, and a folder the run made goes with everything in it.
//
// Files are followed by identity, known by their keys (support/file_key.h).
// Each file a call may reach is kept under a hard link in a stash outside the
// program folder from the first call that may change its folder, when the
// folder is taken as the disk keeps it: a file renamed keeps its bytes under
// its new name, and a file deleted comes back as itself, with the permissions
// and attributes it has. Entries that are neither files nor folders (links)
// are neither followed nor touched.
//
// The file system that follows the disk (support/power_cut_file_system.h),
// under the fault injector, tells the model of each call that succeeded.
// Only the standard library reaches the disk here, never the layer under
// test: the harnesses below the seam neither count nor fail it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/file_key.h"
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
  // The entry `path` names on the disk: itself, or else the entry of its
  // folder whose name differs from its only in ASCII letter case (of several,
  // the byte-wise smallest, as the layers find it).
  static std::filesystem::path SpellingOnDisk(const std::filesystem::path& path);

  // Before a call that may change the names in `folder`: the folder as the
  // disk keeps it, its files and folders, taken the first time only.
  void SnapshotFolder(const std::filesystem::path& folder);
  // After an open that succeeded: the file `path` now names, made by the
  // open or not. Returns its identity.
  std::size_t Opened(const std::filesystem::path& path, bool made);
  // The bytes of `file` at `offset`, as many as `count`, or fewer where it
  // ends: as a write about to be made finds them.
  std::vector<std::uint8_t> BytesAt(std::size_t file, std::uint64_t offset,
                                    std::size_t count) const;
  // The call counted at `event` (from 0) wrote `bytes` at `offset` of the
  // file `file`, which held `was` there before (BytesAt). A sector it left
  // as it was is no change.
  void Wrote(std::size_t event, std::size_t file, std::uint64_t offset,
             const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& was);
  // The call counted at `event` put the bytes of `file` on the disk.
  void Flushed(std::size_t event, std::size_t file);
  // The call counted at `event` made, removed or changed names in `folder`.
  // A deletion that moved the file to `aside` first, as its first system
  // call, and then removed that name, is two changes: the name to `aside`
  // (the call's), then `aside` removed (no call's: the file, under `aside`,
  // is deleted all the same).
  void NamesChanged(std::size_t event, const std::filesystem::path& folder,
                    const std::optional<std::filesystem::path>& aside = std::nullopt);

  // The call counted at `event` made the folder `folder`.
  void FolderMade(std::size_t event, const std::filesystem::path& folder);
  // The call counted at `event` put the names of `folder` on the disk.
  void Synced(std::size_t event, const std::filesystem::path& folder);

  // The changes not yet on the disk, which a power cut may keep or lose.
  std::size_t Pending() const { return pending_.size(); }
  // Of each change pending, by their order, the one before it that it
  // changes nothing without (the move aside of the file whose name it
  // removes; for a sector of a file with no name on the disk, the change
  // that names it); none for most. Keeping it without that one leaves the
  // state that dropping both leaves.
  std::vector<std::optional<std::size_t>> Needs() const;

  // Puts every folder taken into the state the power cut leaves, keeping of
  // the pending changes (by their order) those `keep` marks, none when it is
  // shorter, and returns the calls whose changes it undid, in whole or in
  // part, by the order they were counted in. The run's files must be closed
  // first.
  std::vector<std::size_t> Cut(const std::vector<bool>& keep = {});

 private:
  struct Identity {
    std::filesystem::path stash;         // a hard link to the file
    std::filesystem::path name;          // where the program folder has it
    FileKey key;                         // the file, whatever its names
    std::vector<std::uint8_t> durable;   // its bytes on the disk
    std::optional<std::size_t> flushed;  // the call that last put them there
  };
  // An entry as a folder's names on the disk hold it.
  struct Item {
    bool folder = false;
    std::size_t file = 0;  // its identity, for a file
  };
  using Names = std::map<std::filesystem::path, Item>;  // by name
  struct Folder {
    Names durable;  // on the disk
    Names now;      // as the calls so far left them
  };
  // A change not yet on the disk: a call's changes of names in one folder
  // (each name to its entry, or to none), or one sector of a write.
  struct Change {
    std::size_t event = 0;
    bool counted = true;  // losing it undoes what its call did
    std::filesystem::path folder;
    std::map<std::filesystem::path, std::optional<Item>> names;
    std::optional<std::size_t> file;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
  };

  // The names of `folder` as they are now, each file by its identity.
  Names NamesNow(const std::filesystem::path& folder);
  // The identity of the file at `path`, a new one with the bytes it holds
  // now (empty: `made`) when no identity is that file.
  std::size_t IdentityOf(const std::filesystem::path& path, bool made = false);
  void Restore(const std::filesystem::path& folder, const Names& names);
  static void Rewrite(const Identity& file, const std::vector<std::uint8_t>& bytes);

  TemporaryFolder stash_;
  std::vector<Identity> files_;
  std::map<FileKey, std::size_t> by_key_;  // each identity by its file's key
  std::map<std::filesystem::path, Folder> folders_;
  std::vector<std::pair<std::size_t, std::size_t>> writes_;             // call, identity
  std::vector<std::pair<std::size_t, std::filesystem::path>> changes_;  // call, folder
  std::vector<Change> pending_;                                         // by order
};

}  // namespace crustora::test
