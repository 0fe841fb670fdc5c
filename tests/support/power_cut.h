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

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace crustora::test
