#pragma once

// A test that cannot run where it runs (a file system that keeps no extended
// attributes, a run without root, a file system that refuses a large file):
// on a developer's machine it is skipped with its reason; in a complete run,
// where every test must run (scripts/test sets CRUSTORA_REQUIRE_ALL_TESTS=1),
// it fails with that reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace crustora::test {

// Whether this run must run every test: CRUSTORA_REQUIRE_ALL_TESTS is 1.
inline bool EveryTestMustRun() {
  const char* const value = std::getenv("CRUSTORA_REQUIRE_ALL_TESTS");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace crustora::test

// CRUSTORA_CANNOT_RUN(why): ends the test, skipped or failed as above, with
// the reason `why` (one value a test message takes). A macro, as GTEST_SKIP
// is: it returns from the test.
#define CRUSTORA_CANNOT_RUN(why)                                              \
  do {                                                                        \
    if (::crustora::test::EveryTestMustRun()) {                               \
      GTEST_FAIL() << "cannot run here: " << (why)                            \
                   << " (CRUSTORA_REQUIRE_ALL_TESTS=1: every test must run)"; \
    }                                                                         \
    GTEST_SKIP() << (why);                                                    \
  } while (false)
