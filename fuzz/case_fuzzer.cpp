// libFuzzer entry: the input is a case in the byte form of
// invariants/case.h. A case that breaks an invariant aborts after printing
// the case and what broke, so that libFuzzer keeps it as a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "invariants/case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One program folder for the whole fuzzing run, emptied before each case.
  static crustora::invariants::Runner runner;
  const std::optional<crustora::invariants::Case> decoded =
      crustora::invariants::Decode(std::span(data, size));
  // Bytes that name a call kind or an effect no code stands for are no case:
  // refused, so that libFuzzer keeps none of them in its corpus.
  if (!decoded.has_value()) return -1;
  const crustora::invariants::Case& c = *decoded;
  const crustora::invariants::Outcome outcome = runner.Run(c);
  if (outcome.violations.empty()) return 0;
  std::fprintf(stderr, "invariant broken by the case: %s\n",
               crustora::invariants::Describe(c).c_str());
  for (const std::string& violation : outcome.violations) {
    std::fprintf(stderr, "  %s\n", violation.c_str());
  }
  std::abort();
}
