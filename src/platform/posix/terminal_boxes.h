#pragma once

// Message boxes on a terminal. Other tools drive the program through this
// exact protocol, so it does not change lightly:
//
//   - each box starts on a fresh line of its output (a line feed comes first
//     when the last thing it wrote did not end a line);
//   - the title in square brackets on a line of its own, the default caption
//     when the title is empty: "[Crustora]";
//   - each line of the text on a line of its own (CR LF breaks a line);
//   - a Yes/No box then writes "(Y/n) ", or "(y/N) " when No is the default
//     button, and reads one line: "y"/"yes" is Yes, "n"/"no" is No, in any
//     letter case with blanks around ignored; an empty line is the default
//     button; any other line writes the prompt again and reads on. The end
//     of the input is No, so nothing is deleted without an explicit answer,
//     and a line feed is written after it. A question that could not be
//     written whole (the output closed or full) is answered No, and nothing
//     is read for it;
//   - any other box reads nothing and is answered OK.

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace crustora::platform::posix {

class TerminalBoxes : public MessageBoxes {
 public:
  // Reads answers from `input` and writes the boxes to `output`; neither
  // descriptor is closed.
  TerminalBoxes(int input, int output) : input_(input), output_(output) {}

  int Show(std::string_view text, std::string_view title, std::uint32_t style) override;

 private:
  // False when the text did not reach the output whole.
  bool Write(std::string_view text);

  int input_;
  int output_;
  bool at_line_start_ = true;
};

}  // namespace crustora::platform::posix
