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

// UTF-8 to UTF-16. Invalid sequences become U+FFFD. False when the system
// could not convert the path: such a path is never handed to a file-system
// call, where it would arrive empty and be reported as not there.
bool WidePath(std::string_view utf8, std::wstring& wide);

// UTF-16 to UTF-8.
std::string Utf8Path(std::wstring_view wide);

// A message-box text: from UTF-8 when valid, else from the ANSI code page.
// False when the system could convert it neither way.
bool BoxText(std::string_view text, std::wstring& wide);

}  // namespace crustora::platform::win32
