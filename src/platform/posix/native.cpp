#include "platform/native.h"

#include <unistd.h>

#include "platform/posix/clock.h"
#include "platform/posix/file_system.h"
#include "platform/posix/terminal_boxes.h"
#include "platform/posix/trail.h"
#include "platform/trailed_file_system.h"

namespace crustora::platform {

std::unique_ptr<FileSystem> NewNativeFileSystem() {
  return std::make_unique<TrailedFileSystem<posix::SeamTrail>>(
      std::make_unique<posix::PosixFileSystem>());
}

// The boxes read the user's answers from standard input and show themselves on
// standard error; standard output stays empty.
std::unique_ptr<MessageBoxes> NewNativeMessageBoxes() {
  return std::make_unique<posix::TerminalBoxes>(STDIN_FILENO, STDERR_FILENO);
}

std::unique_ptr<Clock> NewNativeClock() { return std::make_unique<posix::LocalClock>(); }

// A POSIX system shows no boxes of its own.
void SuppressSystemErrorBoxes() {}

}  // namespace crustora::platform
