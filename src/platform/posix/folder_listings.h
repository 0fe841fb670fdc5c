#pragma once

// The run-long listings of the folders the POSIX layer has read: what
// decides, for the whole layer, that a name is missing in every letter case.

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace crustora::platform::posix {

// The names of the folders this layer has scanned for a name in another
// letter case, each folder scanned at most once: a folder of a shop's exports
// may hold 100,000 names, and a name missing as spelled would scan it again
// each time. A name missing from that one listing is missing for the rest of
// the run, as if it had appeared just after the check; what this layer itself
// makes or deletes in a listed folder is kept in the listing.
class FolderListings {
 public:
  // Searches the folder of `path`, which was not found as spelled, for an
  // entry whose name differs only in ASCII letter case: Windows would take
  // it for the same file. `found` receives the path of that entry; with
  // several, the byte-wise smallest wins, so the choice does not depend on
  // the order of the folder. An entry of the very spelling asked for counts
  // too (it may have appeared since). A folder on the way that is missing as
  // spelled is looked for in the same way (the store's DATA/ may be data/).
  // kFileNotFound when the folder holds no such entry, with `found` the path
  // where a file of that name would be made; kPathNotFound when the folder
  // is missing in every spelling (also when its only spelling is a symbolic
  // link to nothing), and the failure itself when a folder cannot be read: a
  // search that failed never says "not found".
  Status FindOtherSpelling(const std::string& path, std::string& found);

  // Whether the run's listing of the folder of `path` (as spelled on the
  // disk) holds an entry whose name differs from the path's only in ASCII
  // letter case, not an entry of the very spelling: that one the caller
  // looks for at the moment it acts. The folder is listed now when it has
  // not been yet; a listing that fails gives its failure.
  Status HasOtherSpelling(const std::string& path, bool& other);

  // True when the path, with or without a final '/', is a folder as spelled
  // or in another letter case.
  bool IsFolderInAnyCase(const std::string& path);

  // The names in `folder` (ending in '/', found in any letter case as
  // FindOtherSpelling finds it) that begin with `prefix` in any letter case,
  // in the folder's order, "." and ".." among them for an empty prefix. Read
  // from the folder itself each time, never from a listing: a folder that
  // cannot be read to its end gives its failure and no names.
  Status NamesIn(const std::string& folder, std::string_view prefix,
                 std::vector<std::string>& names);

  // Hands `take` every name of `folder` (ending in '/', found in any letter
  // case as FindOtherSpelling finds it) from the run's one listing of it,
  // which is made now when the folder has not been listed yet; `found`
  // receives the folder as spelled on the disk. kPathNotFound when the
  // folder is missing in every spelling, and the failure itself when it
  // cannot be read.
  Status EachName(const std::string& folder, std::string& found,
                  const std::function<void(std::string_view)>& take);

  // This layer made or removed the entry at `path`: a listing of its folder
  // follows.
  void Added(const std::string& path);
  void Removed(const std::string& path);

 private:
  // A listed folder's names, each followed by a NUL, in one string: a
  // folder of 100,000 names is one allocation, not 100,000, and the few
  // names a run asks about are each found in one pass over it. What this
  // layer made since is appended; what it removed is set aside.
  struct Listing {
    std::string names;
    std::set<std::string, std::less<>> removed;

    // The listed name that differs from `name` only in ASCII letter case
    // (or not at all), the byte-wise smallest of several; empty when there
    // is none.
    std::string_view SpellingOf(std::string_view name) const;
    // Hands `take` every name listed and not set aside, in the listing's
    // order: the one walk over a listing.
    template <typename Take>
    void ForEach(Take take) const;
  };

  // `levels` bounds the search for folders missing as spelled: one level a
  // component of the path, never more.
  Status Find(const std::string& path, std::string& found, std::size_t levels);
  // The folder (ending in '/'), missing as spelled, in another letter case
  // (data/ for DATA/): `found` receives it, ending in '/'. kPathNotFound
  // when it is missing in every spelling.
  Status FolderInOtherCase(const std::string& folder, std::string& found);
  // The listing of a folder, scanned when it is asked for the first time.
  Status ListingOf(const std::string& folder, const Listing*& listing);

  std::map<std::string, Listing, std::less<>> listings_;
};

}  // namespace crustora::platform::posix
