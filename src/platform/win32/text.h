#pragma once

// Texts at the border between the core and Windows.
//
// Inside the core a path is a std::string in UTF-8, so that a program folder
// whose name the ANSI code page cannot spell still works; every Windows call
// takes the wide form. The record texts of the store stay single-byte and
// never pass through here.
//
// Message-box texts are the suite's single-byte texts, except that the data
// folder (a path, so UTF-8) is embedded in one of them. A box text is
// therefore read as UTF-8 when it is valid UTF-8 (which every plain ASCII text
// is), and otherwise as a text of the ANSI code page.

#include <string>
#include <string_view>

namespace crustora::platform::win32 {

// The path as the layer hands it to the system, the one way a path gets
// there: UTF-8 to UTF-16, invalid sequences becoming U+FFFD, then in the
// long form (LongForm), so that no folder is too long for a call. False when
// the system could not convert the path: such a path is never handed to a
// file-system call, where it would arrive empty and be reported as not there.
bool WidePath(std::string_view utf8, std::wstring& wide);

// An absolute path in the long form, which takes paths of up to 32767
// characters where the usual form stops at 260: "C:\SHOP\" becomes
// "\\?\C:\SHOP\", and "\\server\share\..." becomes
// "\\?\UNC\server\share\...", with '/' turned into '\' (the long form takes
// it as part of a name). The system takes a path in that form as it is, with
// no "." or ".." resolved and no separators merged: a path that holds such a
// part, or a doubled separator, stays in the usual form, which resolves it
// (and the 260 characters then apply). A path in the long form already, a
// device's ("\\.\"), and one found from the current folder or drive are kept
// as they are.
std::wstring LongForm(std::wstring_view path);

// A path as the user knows it: the long form taken off again ("\\?\C:\SHOP\"
// is "C:\SHOP\", "\\?\UNC\server\share\" is "\\server\share\"); any other
// path as it is.
std::wstring UserForm(std::wstring_view path);

// UTF-16 to UTF-8.
std::string Utf8Path(std::wstring_view wide);

// A message-box text: from UTF-8 when valid, else from the ANSI code page.
// False when the system could convert it neither way.
bool BoxText(std::string_view text, std::wstring& wide);

}  // namespace crustora::platform::win32
