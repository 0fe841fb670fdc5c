#include "platform/posix/terminal_boxes.h"

#include "platform/file_name.h"
#include "platform/posix/error.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>

namespace crustora::platform::posix {

namespace {

// A line longer than this is no answer; only one character more of it is
// kept, enough to tell.
constexpr std::size_t kLongestLine = 64;

constexpr int kNoAnswer = 0;

std::string Normalised(std::string_view line) {
  constexpr std::string_view kBlanks = " \t\r\v\f";
  const std::size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = line.find_last_not_of(kBlanks);
  std::string answer(line.substr(first, last - first + 1));
  for (char& c : answer) {
    c = LowerAscii(c);
  }
  return answer;
}

int Answer(std::string_view line, int default_button) {
  if (line.size() > kLongestLine) {
    return kNoAnswer;
  }
  const std::string answer = Normalised(line);
  if (answer.empty()) {
    return default_button;
  }
  if (answer == "y" || answer == "yes") {
    return kIdYes;
  }
  if (answer == "n" || answer == "no") {
    return kIdNo;
  }
  return kNoAnswer;
}

// The box's text with its CR LF (or bare LF) line breaks as line feeds and a
// line feed after its last line.
std::string TextLines(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    lines.push_back(text[i]);
  }
  lines.push_back('\n');
  return lines;
}

// One line of input without its line feed; empty at the end of the input
// when nothing came before it. `ended` tells that the input ended.
std::optional<std::string> ReadLine(int input, bool& ended) {
  // One byte at a time, so that nothing after the answer's line is taken
  // from the input.
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t count = RetryInterrupted([&] { return read(input, &c, 1); });
    if (count <= 0) {
      ended = true;
      if (line.empty()) {
        return std::nullopt;
      }
      return line;
    }
    if (c == '\n') {
      return line;
    }
    if (line.size() <= kLongestLine) {
      line.push_back(c);
    }
  }
}

}  // namespace

int TerminalBoxes::Show(std::string_view text, std::string_view title, std::uint32_t style) {
  std::string box;
  if (!at_line_start_) {
    box.push_back('\n');
  }
  box.push_back('[');
  box.append(title.empty() ? kDefaultCaption : title);
  box.append("]\n");
  box.append(TextLines(text));
  if ((style & kMbTypeMask) != kMbYesNo) {
    Write(box);
    return kIdOk;
  }

  const bool no_is_default = (style & kMbDefMask) == kMbDefButton2;
  const std::string_view prompt = no_is_default ? "(y/N) " : "(Y/n) ";
  const int default_button = no_is_default ? kIdNo : kIdYes;
  // A question that did not reach the terminal whole (its output closed or
  // full) was never seen: it is answered No, and nothing is read for it.
  if (!Write(box.append(prompt))) {
    return kIdNo;
  }
  for (;;) {
    bool ended = false;
    const std::optional<std::string> line = ReadLine(input_, ended);
    // Cut short by the end of the input, even a blank line is no choice of
    // the default button.
    const int answer = line.has_value() ? Answer(*line, ended ? kIdNo : default_button) : kNoAnswer;
    if (ended) {
      Write("\n");
      return answer == kNoAnswer ? kIdNo : answer;
    }
    if (answer != kNoAnswer) {
      return answer;
    }
    if (!Write(prompt)) {
      return kIdNo;
    }
  }
}

bool TerminalBoxes::Write(std::string_view text) {
  if (text.empty()) {
    return true;
  }
  at_line_start_ = text.back() == '\n';
  while (!text.empty()) {
    const ssize_t count =
        RetryInterrupted([&] { return write(output_, text.data(), text.size()); });
    if (count <= 0) {
      return false;  // nobody is listening
    }
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace crustora::platform::posix
