#pragma once

// The outcome of an operation of the data-file layer: what the platform
// reported (platform/status.h), or one of the layer's own words for a
// channel or a record asked for wrongly. A failure never ends the process
// and never shows a message: the caller decides whether to look at it.

#include "platform/status.h"

namespace crustora::store {

enum class Status {
  kOk,
  // As the platform reports them.
  kBadFileName,  // empty name, or a name holding '*' or '?'
  kDiskFull,
  kFileNotFound,
  kPathNotFound,
  kPermissionDenied,
  kFileExists,
  kInUse,
  kOutOfMemory,
  kOther,
  kOutOfHandles,
  // The layer's own.
  kChannelNotOpen,      // read, write, size or flush on a channel that is not open
  kChannelAlreadyOpen,  // open on a channel that is in use
  kBadRecordNumber,     // record number below 1
};

// What the platform reported, in the layer's words: a file used after its
// Close is a channel that is not open.
constexpr Status StatusOf(platform::Status s) {
  using P = platform::Status;
  switch (s) {
    case P::kOk:
      return Status::kOk;
    case P::kClosed:
      return Status::kChannelNotOpen;
    case P::kBadFileName:
      return Status::kBadFileName;
    case P::kDiskFull:
      return Status::kDiskFull;
    case P::kFileNotFound:
      return Status::kFileNotFound;
    case P::kPathNotFound:
      return Status::kPathNotFound;
    case P::kPermissionDenied:
      return Status::kPermissionDenied;
    case P::kFileExists:
      return Status::kFileExists;
    case P::kInUse:
      return Status::kInUse;
    case P::kOutOfMemory:
      return Status::kOutOfMemory;
    case P::kOther:
      return Status::kOther;
    case P::kOutOfHandles:
      return Status::kOutOfHandles;
  }
  return Status::kOther;
}

constexpr bool Ok(Status s) { return s == Status::kOk; }

// A failure of the run itself rather than of the file it asked about
// (platform::ShortOfResources).
constexpr bool ShortOfResources(Status s) {
  return s == Status::kOutOfMemory || s == Status::kOutOfHandles;
}

}  // namespace crustora::store
