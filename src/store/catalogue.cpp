/*
 * Turns a file name into its channel and record layout by scanning kCatalogue.
 */
#include "store/catalogue.h"

namespace crustora::store {

ChannelAssignment AssignChannel(std::string_view name) {
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.name == name) return {entry.channel, entry.record_length, false};
  }
  // In byte mode, record n starts at offset n - 1: record 5 at byte 4.
  return {kFallbackChannel, 1, true};
}

}  // namespace crustora::store
