#pragma once

// The loop that moves a whole transfer, which each platform layer runs for
// its reads and writes: a system may move fewer bytes than asked.

#include <cstddef>
#include <span>

#include "platform/status.h"

namespace crustora::platform {

// Asks `step` for the rest of `buffer` until all of it has moved, `step`
// reports that nothing more moves (0 bytes: the end of the file for a read,
// a full disk for a write), or it fails. `step(rest, done, count)` moves
// what it can of `rest`, which begins `done` bytes into the transfer, and
// sets `count` to how many bytes that was. `moved` receives the total.
template <typename Byte, typename Step>
Status TransferWhole(std::span<Byte> buffer, std::size_t& moved, Step step) {
  moved = 0;
  while (moved < buffer.size()) {
    std::size_t count = 0;
    const Status status = step(buffer.subspan(moved), moved, count);
    if (!Ok(status)) return status;
    if (count == 0) break;
    moved += count;
  }
  return Status::kOk;
}

}  // namespace crustora::platform
