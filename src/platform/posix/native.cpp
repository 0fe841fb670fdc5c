#include "platform/native.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/clock.h"
#include "platform/posix/error.h"
#include "platform/posix/file_system.h"
#include "platform/posix/system_calls.h"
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

// In order from 0: the system gives an open the lowest free number, so a
// descriptor missing among 0 to 2 is the one the null device takes. A
// descriptor the program was started with is never touched. Kept open for
// the run (never closed, not closed on exec).
bool OpenMissingStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (posix::Sys().fcntl(descriptor, F_GETFD, 0) != -1) continue;
    if (errno != EBADF) return false;
    const int opened = posix::RetryInterrupted(
        [] { return posix::Sys().open("/dev/null", O_RDONLY | O_NOCTTY, 0); });
    if (opened != descriptor) {
      if (opened >= 0) (void)posix::Sys().close(opened);
      return false;
    }
  }
  return true;
}

}  // namespace crustora::platform
