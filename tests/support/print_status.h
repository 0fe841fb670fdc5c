#pragma once

// A status by its name, for what a test prints: a failed expectation names
// the status rather than its number.

#include <ostream>
#include <string_view>

#include "platform/status.h"
#include "store/status.h"

namespace crustora::platform {

inline std::string_view StatusName(Status s) {
  switch (s) {
    case Status::kOk:
      return "ok";
    case Status::kClosed:
      return "closed";
    case Status::kBadFileName:
      return "bad file name";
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
    case Status::kReadOnlyMedium:
      return "read-only medium";
  }
  return "unknown";
}

inline void PrintTo(Status status, std::ostream* out) { *out << StatusName(status); }

}  // namespace crustora::platform

namespace crustora::store {

// The layer's own words by their names; the platform's as it names them.
inline std::string_view StatusName(Status s) {
  if (s == Status::kChannelNotOpen) return "channel not open";
  if (s == Status::kChannelAlreadyOpen) return "channel already open";
  if (s == Status::kBadRecordNumber) return "bad record number";
  return platform::StatusName(static_cast<platform::Status>(static_cast<int>(s)));
}

inline void PrintTo(Status status, std::ostream* out) { *out << StatusName(status); }

}  // namespace crustora::store
