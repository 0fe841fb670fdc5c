#pragma once

// The outcome of an operation of the data-file layer: what the platform
// reported (platform/status.h), or one of the layer's own words for a
// channel or a record asked for wrongly. A failure never ends the process
// and never shows a message: the caller decides whether to look at it.

#include "platform/status.h"

namespace crustora::store {

constexpr int ValueOf(platform::Status s) { return static_cast<int>(s); }

// A platform status keeps its value here, so that every status the platform
// reports, one added later too, is one of the layer's unchanged (StatusOf);
// the layer's own words lie past them.
enum class Status : int {
  kOk = ValueOf(platform::Status::kOk),
  kBadFileName = ValueOf(platform::Status::kBadFileName),  // empty, or holding '*' or '?'
  kDiskFull = ValueOf(platform::Status::kDiskFull),
  kFileNotFound = ValueOf(platform::Status::kFileNotFound),
  kPathNotFound = ValueOf(platform::Status::kPathNotFound),
  kPermissionDenied = ValueOf(platform::Status::kPermissionDenied),
  kFileExists = ValueOf(platform::Status::kFileExists),
  kInUse = ValueOf(platform::Status::kInUse),
  kOutOfMemory = ValueOf(platform::Status::kOutOfMemory),
  kOther = ValueOf(platform::Status::kOther),
  kOutOfHandles = ValueOf(platform::Status::kOutOfHandles),
  kReadOnlyMedium = ValueOf(platform::Status::kReadOnlyMedium),
  // A file used after its Close: read, write, size or flush on a channel
  // that is not open.
  kChannelNotOpen = ValueOf(platform::Status::kClosed),
  // The layer's own.
  kChannelAlreadyOpen = 100,  // open on a channel that is in use
  kBadRecordNumber,           // record number below 1
};

static_assert(ValueOf(platform::Status::kReadOnlyMedium) <
                  static_cast<int>(Status::kChannelAlreadyOpen),
              "the platform's statuses lie below the layer's own words");

// What the platform reported, in the layer's words.
constexpr Status StatusOf(platform::Status s) { return static_cast<Status>(ValueOf(s)); }

constexpr bool Ok(Status s) { return s == Status::kOk; }

// Whether a deletion answered Yes decided on the file: it is gone (kOk; or
// gone meanwhile, kFileNotFound), or it stays because of itself
// (kPermissionDenied: read-only, hidden or system, a folder, held open, on a
// file system whose leases cannot see every opener). Any other outcome (a
// full disk or folder, a quota, an I/O error, a read-only medium, no memory
// or handle left) says nothing about the file, which may stay only for want
// of room or of a sound disk.
constexpr bool DecidedOnTheFile(Status s) {
  return s == Status::kOk || s == Status::kFileNotFound || s == Status::kPermissionDenied;
}

}  // namespace crustora::store
