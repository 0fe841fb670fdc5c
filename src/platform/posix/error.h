#pragma once

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "platform/system_call.h"

namespace crustora::platform::posix {

// The one translation of the POSIX layer's errors (errno) into the status
// kinds of the file layer. Each of these notes an error that is not 0 as the
// failure of the call made last, whose line the trail writes if the seam
// reports it (trail.h).
Status PosixError(int error);

// As PosixError, for an error of the call `made`, which is no longer the
// call made last (a folder closed after a read of it failed).
Status PosixErrorOf(const CallMade& made, int error);

// A call named `name` made on `path`, as the table notes a call: for a call
// whose failure names a file it was not given as a path (a folder read
// through its stream, a write refused before it was made).
CallMade CallOn(std::string_view name, std::string_view path);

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
