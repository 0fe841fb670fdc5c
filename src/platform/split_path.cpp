#include "platform/split_path.h"

#include <cstddef>

#include "platform/file_name.h"

namespace crustora::platform {

namespace {

constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

constexpr bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether the text begins with "X:" and a separator.
constexpr bool BeginsWithDriveRoot(std::string_view text) {
  return text.size() >= 3 && IsDriveLetter(text[0]) && text[1] == ':' && IsSeparator(text[2]);
}

// Whether the text begins with "server\share\": two names, each followed by
// a separator.
constexpr bool BeginsWithShare(std::string_view text) {
  for (int part = 0; part < 2; ++part) {
    std::size_t length = 0;
    while (length < text.size() && !IsSeparator(text[length])) ++length;
    if (length == 0 || length == text.size()) return false;
    text.remove_prefix(length + 1);
  }
  return true;
}

}  // namespace

void SplitPath(std::string_view full, std::string& drive, std::string& directory,
               std::string& name) {
  std::string_view rest = full;
  drive.clear();
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  const std::string_view file = FileNameOf(rest);
  directory = std::string(rest.substr(0, rest.size() - file.size()));
  name = std::string(file);
}

bool IsAbsoluteFolder(std::string_view folder) {
  if (BeginsWithDriveRoot(folder) || folder.starts_with('/')) return true;
  if (folder.size() < 2 || folder[0] != '\\' || !IsSeparator(folder[1])) return false;
  // Two separators: a share, or the long form of a drive or a share. "\\.\"
  // names a device, and "\\?\" anything else the system's own namespace.
  std::string_view rest = folder.substr(2);
  if (rest.size() >= 2 && (rest[0] == '?' || rest[0] == '.') && IsSeparator(rest[1])) {
    if (rest[0] == '.') return false;
    rest.remove_prefix(2);
    if (BeginsWithDriveRoot(rest)) return true;
    if (rest.size() < 4 || !EqualIgnoringCase(rest.substr(0, 3), "UNC") || !IsSeparator(rest[3])) {
      return false;
    }
    rest.remove_prefix(4);
  }
  return BeginsWithShare(rest);
}

}  // namespace crustora::platform
