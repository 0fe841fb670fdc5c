#include "platform/posix/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>

#include "platform/posix/posix_error.h"

namespace crustora::platform::posix {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct CloseDirectory {
  void operator()(DIR* directory) const { (void)closedir(directory); }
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

std::string ResolveLetterCase(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view name = std::string_view(path).substr(name_start);
  if (name.empty()) {
    return path;
  }
  struct stat entry {};
  if (lstat(path.c_str(), &entry) == 0 || errno != ENOENT) {
    return path;
  }

  const std::unique_ptr<DIR, CloseDirectory> folder(opendir(FolderOf(path).c_str()));
  if (folder == nullptr) {
    return path;
  }
  std::string match;
  while (const dirent* candidate = readdir(folder.get())) {
    const std::string_view candidate_name = candidate->d_name;
    if (EqualIgnoringCase(candidate_name, name) && (match.empty() || candidate_name < match)) {
      match = candidate_name;
    }
  }
  return match.empty() ? path : path.substr(0, name_start) + match;
}

bool IsDirectory(const std::string& path) {
  struct stat entry {};
  return stat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

Status FailureOn(const std::string& path, int error) {
  if (error == ENOENT && IsDirectory(FolderOf(path))) {
    return Status::kFileNotFound;
  }
  return PosixError(error);
}

std::string ReadSymbolicLink(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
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
