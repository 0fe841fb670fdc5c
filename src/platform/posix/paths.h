#pragma once

// Path strings of the POSIX layer: the last part of a path and its folder,
// whether a path is a folder, and whole symbolic-link targets. Only '/'
// separates: a '\' is part of a name.

#include <cstddef>
#include <string>
#include <string_view>

namespace crustora::platform::posix {

// The path without its final '/'s, which name a folder by its own name; "/"
// stays as it is.
std::string_view WithoutFinalSeparators(std::string_view path);

// Where the last part of a path begins: after its last '/', or at 0 when it
// has none. Here only '/' separates: a '\' is part of a name.
std::size_t NameStartOf(std::string_view path);

// The last part of a path, from NameStartOf on: the one rule of this layer
// for a file's name.
std::string_view NameOf(std::string_view path);

// The folder part of a path, up to and including its last '/'; "./" when the
// path has none.
std::string FolderOf(const std::string& path);

// True only when the path is a folder; false also when it cannot be looked at.
bool IsDirectory(const std::string& path);

// The whole target of a symbolic link, however long; empty on failure.
std::string ReadSymbolicLink(const std::string& path);

}  // namespace crustora::platform::posix
