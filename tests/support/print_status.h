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
  }
  return "unknown";
}

inline void PrintTo(Status status, std::ostream* out) { *out << StatusName(status); }

}  // namespace crustora::platform

namespace crustora::store {

// The layer's own words by their names; the platform's as it names them.
inline std::string_view StatusName(Status s) {
  switch (s) {
    case Status::kChannelNotOpen:
      return "channel not open";
    case Status::kChannelAlreadyOpen:
      return "channel already open";
    case Status::kBadRecordNumber:
      return "bad record number";
    case Status::kOk:
      return platform::StatusName(platform::Status::kOk);
    case Status::kBadFileName:
      return platform::StatusName(platform::Status::kBadFileName);
    case Status::kDiskFull:
      return platform::StatusName(platform::Status::kDiskFull);
    case Status::kFileNotFound:
      return platform::StatusName(platform::Status::kFileNotFound);
    case Status::kPathNotFound:
      return platform::StatusName(platform::Status::kPathNotFound);
    case Status::kPermissionDenied:
      return platform::StatusName(platform::Status::kPermissionDenied);
    case Status::kFileExists:
      return platform::StatusName(platform::Status::kFileExists);
    case Status::kInUse:
      return platform::StatusName(platform::Status::kInUse);
    case Status::kOutOfMemory:
      return platform::StatusName(platform::Status::kOutOfMemory);
    case Status::kOther:
      return platform::StatusName(platform::Status::kOther);
    case Status::kOutOfHandles:
      return platform::StatusName(platform::Status::kOutOfHandles);
  }
  return "unknown";
}

inline void PrintTo(Status status, std::ostream* out) { *out << StatusName(status); }

}  // namespace crustora::store
