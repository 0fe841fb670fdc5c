#include "platform/posix/folder_listings.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "platform/file_name.h"
#include "platform/posix/error.h"
#include "platform/posix/paths.h"
#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

namespace {

struct CloseDirectory {
  void operator()(DIR* directory) const { (void)Sys().closedir(directory); }
};

// How reading a folder ended: `error` 0 when it was read to its end, else
// the errno of the opendir (`opened` false) or of the readdir that failed,
// and that call, on the folder (`failed`: the folder is closed after it).
struct FolderRead {
  bool opened = false;
  int error = 0;
  CallMade failed;
};

// Hands every name of `folder` to `take`, in the folder's order, "." and
// ".." among them. The one place this layer reads a folder.
FolderRead ReadFolder(const std::string& folder,
                      const std::function<void(std::string_view)>& take) {
  const std::unique_ptr<DIR, CloseDirectory> directory(Sys().opendir(folder.c_str()));
  if (directory == nullptr) {
    return {.opened = false, .error = errno, .failed = LastCallMade()};
  }
  for (;;) {
    errno = 0;
    const dirent* entry = Sys().readdir(directory.get());
    if (entry == nullptr) {
      // 0: the end of the folder
      return {.opened = true, .error = errno, .failed = CallOn(LastCallMade().name, folder)};
    }
    take(entry->d_name);
  }
}

}  // namespace

Status FolderListings::FindOtherSpelling(const std::string& path, std::string& found) {
  // Each level of the path may be a folder missing as spelled: no search
  // goes deeper than the path is long.
  const auto levels = static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
  return Find(path, found, levels);
}

Status FolderListings::Find(const std::string& path, std::string& found, std::size_t levels) {
  found.clear();
  const std::size_t name_start = NameStartOf(path);
  const std::string name = path.substr(name_start);
  if (name.empty()) {
    return Status::kBadFileName;
  }
  const std::string folder_path = FolderOf(path);
  const Listing* listing = nullptr;
  const Status listed = ListingOf(folder_path, listing);
  if (listed == Status::kFileNotFound) {
    // The folder is not there as spelled.
    if (name_start > 1 && levels > 0) {
      // It may be spelled otherwise (data/ for DATA/): it is looked for as
      // any name is, and the search goes on in it.
      const std::string folder_name = path.substr(0, name_start - 1);
      std::string other_folder;
      const Status search = Find(folder_name, other_folder, levels - 1);
      if (search == Status::kFileNotFound) {
        return Status::kPathNotFound;
      }
      if (!Ok(search)) {
        return search;
      }
      // Found as spelled, yet no folder: a symbolic link to a folder that is
      // not there (a medium not mounted), as Windows sees a link to a
      // missing drive.
      if (other_folder == folder_name) {
        return Status::kPathNotFound;
      }
      return Find(other_folder + "/" + name, found, levels - 1);
    }
    return Status::kPathNotFound;
  }
  if (!Ok(listed)) {
    return listed;
  }
  const std::string_view match = listing->SpellingOf(name);
  if (match.empty()) {
    found = path;  // where a file of that name would be made
    return Status::kFileNotFound;
  }
  found = path.substr(0, name_start) + std::string(match);
  return Status::kOk;
}

template <typename Take>
void FolderListings::Listing::ForEach(Take take) const {
  const std::string_view all(names);
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    const std::string_view name = all.substr(at, end - at);
    at = end + 1;
    if (!removed.contains(name)) {
      take(name);
    }
  }
}

std::string_view FolderListings::Listing::SpellingOf(std::string_view name) const {
  std::string_view match;
  ForEach([&match, name](std::string_view candidate) {
    if (EqualIgnoringCase(candidate, name) && (match.empty() || candidate < match)) {
      match = candidate;
    }
  });
  return match;
}

Status FolderListings::FolderInOtherCase(const std::string& folder, std::string& found) {
  const Status search = FindOtherSpelling(folder.substr(0, folder.size() - 1), found);
  if (!Ok(search)) {
    return search == Status::kFileNotFound ? Status::kPathNotFound : search;
  }
  found += '/';
  return Status::kOk;
}

// kFileNotFound when the folder itself is missing as spelled.
Status FolderListings::ListingOf(const std::string& folder, const Listing*& listing) {
  listing = nullptr;
  if (const auto known = listings_.find(folder); known != listings_.end()) {
    listing = &known->second;
    return Status::kOk;
  }
  Listing names;
  const FolderRead read = ReadFolder(folder, [&names](std::string_view name) {
    names.names += name;
    names.names += '\0';
  });
  if (!read.opened) {
    if (read.error != ENOENT) {
      return PosixErrorOf(read.failed, read.error);  // ENOTDIR: kPathNotFound
    }
    // "No such folder" is believed only when the folder is indeed not there:
    // taken for a missing folder, a search that failed could lead to a
    // second file of another spelling beside the one it did not see.
    return IsDirectory(folder) ? Status::kOther : Status::kFileNotFound;
  }
  if (read.error != 0) {
    // The folder could not be read to its end: whatever it holds is unknown,
    // which is not "not found" (ENOENT here means the folder was removed
    // while it was read).
    return read.error == ENOENT ? Status::kOther : PosixErrorOf(read.failed, read.error);
  }
  listing = &listings_.emplace(folder, std::move(names)).first->second;
  return Status::kOk;
}

Status FolderListings::NamesIn(const std::string& folder, std::string_view prefix,
                               std::vector<std::string>& names) {
  names.clear();
  // The folder as it is spelled on the disk (data/ for DATA/).
  std::string found = folder;
  if (!IsDirectory(folder)) {
    if (const Status search = FolderInOtherCase(folder, found); !Ok(search)) {
      return search;
    }
  }
  const FolderRead read = ReadFolder(found, [&names, prefix](std::string_view name) {
    if (name.size() >= prefix.size() && EqualIgnoringCase(name.substr(0, prefix.size()), prefix)) {
      names.emplace_back(name);
    }
  });
  if (read.error != 0) {
    names.clear();
    return PosixErrorOf(read.failed, read.error);
  }
  return Status::kOk;
}

Status FolderListings::EachName(const std::string& folder, std::string& found,
                                const std::function<void(std::string_view)>& take) {
  found = folder;
  const Listing* listing = nullptr;
  Status listed = ListingOf(folder, listing);
  if (listed == Status::kFileNotFound) {
    // Not there as spelled: data/ for DATA/.
    if (const Status search = FolderInOtherCase(folder, found); !Ok(search)) {
      return search;
    }
    listed = ListingOf(found, listing);
    if (listed == Status::kFileNotFound) {
      return Status::kOther;  // listed a moment ago in its folder, and gone
    }
  }
  if (!Ok(listed)) {
    return listed;
  }
  listing->ForEach(take);
  return Status::kOk;
}

Status FolderListings::HasOtherSpelling(const std::string& path, bool& other) {
  other = false;
  const Listing* listing = nullptr;
  if (const Status listed = ListingOf(FolderOf(path), listing); !Ok(listed)) {
    return listed == Status::kFileNotFound ? Status::kPathNotFound : listed;
  }
  const std::string_view name = NameOf(path);
  listing->ForEach([&other, name](std::string_view candidate) {
    other = other || (candidate != name && EqualIgnoringCase(candidate, name));
  });
  return Status::kOk;
}

void FolderListings::Added(const std::string& path) {
  const auto known = listings_.find(FolderOf(path));
  if (known == listings_.end()) {
    return;
  }
  const std::string name(NameOf(path));
  if (known->second.removed.erase(name) == 0) {
    known->second.names += name;
    known->second.names += '\0';
  }
}

void FolderListings::Removed(const std::string& path) {
  const auto known = listings_.find(FolderOf(path));
  if (known == listings_.end()) {
    return;
  }
  known->second.removed.emplace(NameOf(path));
}

bool FolderListings::IsFolderInAnyCase(const std::string& path) {
  if (IsDirectory(path)) {
    return true;
  }
  std::string other;
  return Ok(FindOtherSpelling(std::string(WithoutFinalSeparators(path)), other)) &&
         IsDirectory(other);
}

}  // namespace crustora::platform::posix
