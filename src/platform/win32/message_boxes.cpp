#include "platform/win32/message_boxes.h"

#include <string>

#include "platform/win32/text.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

int Win32MessageBoxes::Show(std::string_view text, std::string_view title, std::uint32_t style) {
  // A text or title the system cannot convert is not shown as an empty box,
  // whose Yes would answer a question nobody read: the box is not shown, and
  // the answer is 0, as for a box the system cannot show.
  std::wstring wide_text;
  std::wstring caption;
  if (!BoxText(text, wide_text) || !BoxText(title.empty() ? kDefaultCaption : title, caption)) {
    return 0;
  }
  return MessageBoxW(nullptr, wide_text.c_str(), caption.c_str(), static_cast<UINT>(style));
}

}  // namespace crustora::platform::win32
