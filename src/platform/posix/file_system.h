#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/folder_listings.h"
#include "platform/posix/paths.h"

namespace crustora::platform::posix {

// The file system of a POSIX host, made to behave as the Windows one does
// where the suite depends on it: names match without regard to letter case,
// a file without any write permission bit is read-only (as Wine and Samba map
// the attribute) even for root, and the hidden and system attributes come
// from user.DOSATTRIB. Paths use '/'.
class PosixFileSystem : public FileSystem {
 public:
  std::string ExecutablePath() override;
  std::int32_t Exist(const std::string& path) override;
  Status CreateFolder(const std::string& path) override;
  Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;
  Status FindEntry(const std::string& path, EntryAttributes& found) override;
  Status DeleteFile(const std::string& path) override;
  Status RenameNoReplace(const std::string& from, const std::string& to) override;
  Status ListNames(const std::string& folder, std::string_view prefix,
                   std::vector<std::string>& names) override;
  Status FinishDeletions(const std::string& folder,
                         std::span<const std::string_view> names) override;
  Status FlushFolder(const std::string& folder) override;
  Status LockStore(const std::string& folder, std::unique_ptr<StoreLock>& lock) override;

  PosixFileSystem() = default;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;
  PosixFileSystem(PosixFileSystem&&) = delete;
  PosixFileSystem& operator=(PosixFileSystem&&) = delete;
  ~PosixFileSystem() override;

 private:
  // Lets no lease break end the process (SIGIO), once.
  Status IgnoreLeaseBreaks();
  // Whether a lease on a file of the file system of `device` sees every
  // other opener, asked of the system once per file system.
  Status LeasesSeeEveryOpener(int descriptor, dev_t device, bool& sees);
  // Takes the write lease on `descriptor`, the one way this layer does:
  // kPermissionDenied where the file is held open or that cannot be told.
  Status TakeLease(int descriptor, dev_t device);
  // Every check of a deletion on the file open on `descriptor`, which
  // `entry` describes; kOk with the lease held.
  Status CheckForDeletion(int descriptor, const struct stat& entry);
  // Gives a file under a private name its name back, while the name is free
  // in every letter case; kFileExists when it is not.
  Status NameBack(const std::string& private_name, const std::string& target);
  // Removes the name of the file open on `descriptor` (-1 for a link), which
  // `entry` describes, while the name still names that file (DeleteFile).
  Status RemoveChecked(int descriptor, const struct stat& entry, const std::string& target);
  // Removes a symbolic link, never what it points at.
  Status RemoveLink(const std::string& target);
  // Finishes the deletion that left `entry_name`, a private name of the form
  // ".<name>.<inode>.removing", in `folder` (FinishDeletions).
  Status FinishDeletion(const std::string& folder, const std::string& entry_name);
  // Removes a file found under its own private name as DeleteFile removes
  // one (FinishDeletion).
  Status RemoveLeftAside(const std::string& private_name, const struct stat& entry);

  FolderListings listings_;
  // A file this run made as a new file (OpenMode::kCreateNew), held open on
  // a descriptor of its own until the run names or deletes it: no other
  // process's deletion can tell it unheld (the lease is refused), and its
  // inode cannot go to another file meanwhile. It is given another name
  // (RenameNoReplace) only while its path still holds that very file.
  struct Made {
    dev_t device = 0;
    ino_t inode = 0;
    int held = -1;
  };
  // Lets go of the file made at `path`, if this run made one there.
  void LetGoOfMade(const std::string& path);
  std::map<std::string, Made, std::less<>> made_;
  std::map<dev_t, bool> leases_see_every_opener_;
  bool lease_breaks_ignored_ = false;
};

}  // namespace crustora::platform::posix
