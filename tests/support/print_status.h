#pragma once

// A status by its name, for what a test prints: a failed expectation names
// the status rather than its number.

#include <ostream>
#include <string_view>

#include "platform/status.h"

namespace crustora::platform {

inline std::string_view StatusName(Status s) {
  switch (s) {
    case Status::kOk:
      return "ok";
    case Status::kChannelNotOpen:
      return "channel not open";
    case Status::kChannelAlreadyOpen:
      return "channel already open";
    case Status::kBadFileName:
      return "bad file name";
    case Status::kBadRecordNumber:
      return "bad record number";
    case Status::kDiskFull:
      return "disk full";
    case Status::kFileNotFound:
      return "file not found";
    case Status::kPathNotFound:
      return "path not found";
    case Status::kPermissionDenied:
      return "permission denied";
    case Status::kFileExists:
      return "file exists";
    case Status::kInUse:
      return "in use";
    case Status::kOutOfMemory:
      return "out of memory";
    case Status::kOther:
      return "other failure";
    case Status::kOutOfHandles:
      return "out of handles";
  }
  return "unknown";
}

inline void PrintTo(Status status, std::ostream* out) { *out << StatusName(status); }

}  // namespace crustora::platform
