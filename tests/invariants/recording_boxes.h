#pragma once

// Boxes for a whole run: each Yes/No question answered from a script, and
// every box recorded with its answer and how many file-system calls the run
// had made when it came up.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "invariants/checker.h"
#include "platform/platform.h"
#include "support/fault_injection.h"

namespace crustora::invariants {

class RecordingBoxes : public platform::MessageBoxes {
 public:
  // The questions get `answers` in their order, then `otherwise`; the calls
  // are counted by `fs` (none counted where it is null).
  RecordingBoxes(const test::FaultInjectingFileSystem* fs, std::vector<int> answers,
                 int otherwise = platform::kIdNo)
      : fs_(fs), answers_(std::move(answers)), otherwise_(otherwise) {}

  int Show(std::string_view text, std::string_view title, std::uint32_t style) override {
    int answer = platform::kIdOk;
    if ((style & platform::kMbTypeMask) == platform::kMbYesNo) {
      answer = next_ < answers_.size() ? answers_[next_++] : otherwise_;
    }
    shown_.push_back(
        {std::string(text), std::string(title), style, answer, fs_ != nullptr ? fs_->calls() : 0});
    if (shown_.size() > kBoxLimit) {
      limit_reached_ = true;
      throw std::runtime_error("too many boxes");
    }
    return answer;
  }

  std::vector<BoxShown> Take() { return std::move(shown_); }
  bool limit_reached() const { return limit_reached_; }

 private:
  // A run that shows more boxes than this does not end.
  static constexpr std::size_t kBoxLimit = 64;

  const test::FaultInjectingFileSystem* fs_;
  std::vector<int> answers_;
  int otherwise_;
  std::size_t next_ = 0;
  std::vector<BoxShown> shown_;
  bool limit_reached_ = false;
};

}  // namespace crustora::invariants
