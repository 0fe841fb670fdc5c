#pragma once

#include <cerrno>
#include <string>

#include "platform/status.h"

namespace crustora::platform::posix {

// The one translation of the POSIX layer's errors (errno) into the status
// kinds of the file layer. Each of these writes the failure's line to the
// trail (trail.h) for an error that is not 0.
Status PosixError(int error);

// The status of an operation on `path` that failed with `error`: as
// PosixError, except that a missing entry is kFileNotFound when its folder
// exists and kPathNotFound when not, the distinction Windows makes; when the
// folder cannot be looked at, that failure.
Status FailureOn(const std::string& path, int error);

// The status of a call that gives `path` a name only while no entry has it
// (an open with O_CREAT and O_EXCL, a rename or link that never replaces)
// and failed with `error`: kFileExists when the name was taken, otherwise
// as FailureOn. Elsewhere EEXIST is an error like any other (a folder that
// is already there: kOther).
Status NamingFailureOn(const std::string& path, int error);

// Makes the call again for as long as a signal interrupts it (-1 with
// EINTR), and returns what it last returned.
template <typename Call>
auto RetryInterrupted(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) {
      return result;
    }
  }
}

}  // namespace crustora::platform::posix
