#include "platform/win32/message_boxes.h"

#include <string>

#include "platform/win32/text.h"
#include "platform/win32/win32_api.h"

namespace crustora::platform::win32 {

int Win32MessageBoxes::Show(std::string_view text, std::string_view title, std::uint32_t style) {
  const std::wstring wide_text = BoxText(text);
  const std::wstring caption = BoxText(title.empty() ? kDefaultCaption : title);
  return MessageBoxW(nullptr, wide_text.c_str(), caption.c_str(), static_cast<UINT>(style));
}

}  // namespace crustora::platform::win32
