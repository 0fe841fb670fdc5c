#pragma once

// The suite's truth values, as its 16-bit fields and results hold them.

#include <cstdint>

namespace crustora::store {

// -1 (all bits set) is true, 0 is false, as everywhere in the suite.
inline constexpr std::int16_t kTrue16 = -1;

}  // namespace crustora::store
