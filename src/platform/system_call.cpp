#include "platform/system_call.h"

namespace crustora::platform {

CallMade& LastCallMade() {
  static CallMade made;
  return made;
}

}  // namespace crustora::platform
