#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace crustora::platform::win32 {

// MessageBoxW with no owner window. The style goes to Windows unchanged; an
// empty title shows kDefaultCaption, so that the caption is the suite's own
// on every version of Windows.
class Win32MessageBoxes final : public MessageBoxes {
 public:
  int Show(std::string_view text, std::string_view title, std::uint32_t style) override;
};

}  // namespace crustora::platform::win32
