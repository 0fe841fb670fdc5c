#include "platform/posix/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>

#include "platform/posix/error.h"
#include "platform/posix/system_calls.h"

namespace crustora::platform::posix {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct CloseDirectory {
  void operator()(DIR* directory) const { (void)Sys().closedir(directory); }
};

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

Status FindOtherSpelling(const std::string& path, std::string& found) {
  found.clear();
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view name = std::string_view(path).substr(name_start);
  if (name.empty()) {
    return Status::kBadFileName;
  }
  const std::string folder_path = FolderOf(path);
  const std::unique_ptr<DIR, CloseDirectory> folder(Sys().opendir(folder_path.c_str()));
  if (folder == nullptr) {
    const int error = errno;
    // "No such folder" is believed only when the folder is indeed not there:
    // taken for a missing folder, a search that failed could lead to a
    // second file of another spelling beside the one it did not see.
    if (error == ENOENT && IsDirectory(folder_path)) {
      return Status::kOther;
    }
    if (error == ENOENT && name_start > 1) {
      // The folder itself may be spelled otherwise (data/ for DATA/): it is
      // looked for as any name is, and the search goes on in it.
      std::string other_folder;
      const Status search = FindOtherSpelling(path.substr(0, name_start - 1), other_folder);
      if (search == Status::kFileNotFound) {
        return Status::kPathNotFound;
      }
      if (!Ok(search)) {
        return search;
      }
      return FindOtherSpelling(other_folder + "/" + std::string(name), found);
    }
    return PosixError(error);  // ENOENT, ENOTDIR: kPathNotFound
  }
  std::string match;
  for (;;) {
    errno = 0;
    const dirent* candidate = Sys().readdir(folder.get());
    if (candidate == nullptr) {
      if (errno != 0) {
        // The folder could not be read to its end: whatever it holds is
        // unknown, which is not "not found" (ENOENT here means the folder
        // was removed while it was read).
        return errno == ENOENT ? Status::kOther : PosixError(errno);
      }
      break;  // the end of the folder
    }
    const std::string_view candidate_name = candidate->d_name;
    if (EqualIgnoringCase(candidate_name, name) && (match.empty() || candidate_name < match)) {
      match = candidate_name;
    }
  }
  if (match.empty()) {
    found = path;  // where a file of that name would be made
    return Status::kFileNotFound;
  }
  found = path.substr(0, name_start) + match;
  return Status::kOk;
}

bool IsFolderInAnyCase(const std::string& path) {
  if (IsDirectory(path)) {
    return true;
  }
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') {
    name.pop_back();
  }
  std::string other;
  return Ok(FindOtherSpelling(name, other)) && IsDirectory(other);
}

bool IsDirectory(const std::string& path) {
  struct stat entry {};
  return Sys().stat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

std::string ReadSymbolicLink(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = Sys().readlink(path.c_str(), target.data(), target.size());
    if (length < 0) {
      return {};
    }
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return target;
    }
    // The target may have been cut to fit: try again with more room.
    target.resize(target.size() * 2);
  }
}

}  // namespace crustora::platform::posix
