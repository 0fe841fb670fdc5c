#pragma once

// What a name is, for the store and both platform layers: a rule about the
// file name, the last part of a path, never about the folders above it. An
// installation may sit in any folder the system allows; only the name the
// suite asks for must be an exact one, for a name with a wildcard would let
// a Windows search report another entry. Where that last part begins is the
// layer's own: FileNameOf splits at '/' or '\', as Windows does (SplitPath
// and the Win32 layer); the POSIX layer splits at '/' only, where a '\' is
// part of a name (NameOf in posix/paths.h). The store hands the layers whole
// names and paths and splits none.

#include <cstddef>
#include <string_view>

namespace crustora::platform {

// The last part of a path, after its last '/' or '\', as Windows splits it.
constexpr std::string_view FileNameOf(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// An ASCII letter in lower case; every other byte as it is.
constexpr char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the two names are equal but for the letter case of their ASCII
// letters, as Windows matches the suite's names.
constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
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

// Whether the name is the device name "NUL" (in any letter case), which
// Windows finds in every folder: asking whether FOLDER\NUL exists asks
// whether FOLDER does.
constexpr bool IsDeviceNul(std::string_view name) { return EqualIgnoringCase(name, "NUL"); }

// Whether the text holds a wildcard, '*' or '?'.
constexpr bool HoldsWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// A name no operation takes (kBadFileName): empty, or holding a wildcard.
constexpr bool IsBadFileName(std::string_view name) { return name.empty() || HoldsWildcard(name); }

}  // namespace crustora::platform
